/*
 * The Linux twin of the Windows host (host.c): same command line without the
 * library argument, same output, linked against libmervane.so.
 *
 *   mervane_host_linux PRODUCT SUBTYPE TOPOLOGY RESOURCE OUTPUT
 */
#include "host_common.h"

int main(int argc, char** argv)
{
    HostArgs args;
    if (!HostParseArgs(argc, argv, 0, &args))
        return HOST_USAGE_ERROR;
    return HostRun(mervane, &args);
}
