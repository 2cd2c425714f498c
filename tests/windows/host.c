/*
 * A minimal Windows host: loads the DLL the way a Windows tool does
 * (LoadLibraryW, then GetProcAddress by the plain name "mervane"), runs one
 * call and prints every message as one line. Exits with the call's result.
 *
 *   mervane_host PRODUCT SUBTYPE TOPOLOGY RESOURCE OUTPUT [DLL]
 *
 * DLL defaults to "mervane.dll", found by the usual DLL search order; a
 * path is taken from the wide command line, so that any name loads.
 */
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "host_common.h"

/* Loads the DLL named by the sixth argument of the wide command line, or
 * mervane.dll. */
static HMODULE LoadMervane(const HostArgs* args)
{
    HMODULE dll;
    int wideArgc = 0;
    LPWSTR* wideArgv;
    if (args->library == NULL)
        return LoadLibraryW(L"mervane.dll");
    wideArgv = CommandLineToArgvW(GetCommandLineW(), &wideArgc);
    if (wideArgv == NULL || wideArgc < 7) {
        LocalFree(wideArgv);
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    dll = LoadLibraryW(wideArgv[6]);
    LocalFree(wideArgv);
    return dll;
}

int main(int argc, char** argv)
{
    HostArgs args;
    const char* library;
    HMODULE dll;
    FARPROC proc;
    int result;

    if (!HostParseArgs(argc, argv, 1, &args))
        return HOST_USAGE_ERROR;
    /* Line feeds only, as on Linux, so that both outputs compare byte for byte. */
    _setmode(_fileno(stdout), _O_BINARY);

    library = args.library != NULL ? args.library : "mervane.dll";
    dll = LoadMervane(&args);
    if (dll == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", library, (unsigned long)GetLastError());
        return HOST_LOAD_ERROR;
    }
    proc = GetProcAddress(dll, "mervane");
    if (proc == NULL) {
        fprintf(stderr, "%s exports no function mervane (error %lu)\n", library,
                (unsigned long)GetLastError());
        FreeLibrary(dll);
        return HOST_LOAD_ERROR;
    }

    /* FARPROC is a generic function pointer; go through void(*)(void) so the
     * compiler accepts the conversion to the real signature. */
    result = HostRun((MervaneEntry)(void (*)(void))proc, &args);
    FreeLibrary(dll);
    return result;
}
