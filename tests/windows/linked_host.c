/*
 * The Windows host linked against an import library of mervane.dll instead
 * of loading it: with the zip's lib/libmervane.dll.a, or with one made from
 * its lib/mervane.def, as MSVC users make theirs. It prints what the other
 * hosts print, so the release test compares it with the Linux host.
 *
 *   mervane_linked_host PRODUCT SUBTYPE TOPOLOGY RESOURCE OUTPUT
 *
 * Built by scripts/release-test.sh against the unpacked zip, not by CMake.
 */
#include <fcntl.h>
#include <io.h>

#include "host_common.h"

int main(int argc, char** argv)
{
    HostArgs args;
    if (!HostParseArgs(argc, argv, 0, &args))
        return HOST_USAGE_ERROR;
    /* Line feeds only, as on Linux, so that both outputs compare byte for byte. */
    _setmode(_fileno(stdout), _O_BINARY);
    return HostRun(mervane, &args);
}
