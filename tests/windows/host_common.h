/*
 * What the two test hosts share: the command line, and one output line per
 * message ("level code text", with the text escaped so that it stays on one
 * line). The Windows and the Linux host print byte-identical output for the
 * same messages, so their outputs can be compared directly.
 */
#ifndef MERVANE_TESTS_WINDOWS_HOST_COMMON_H
#define MERVANE_TESTS_WINDOWS_HOST_COMMON_H

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include "mervane/mervane.h"

typedef int (*MervaneEntry)(int productType, int subtype, MessageCallback callback,
                            const char* topologyFile, const char* resourceFile,
                            const char* outputFile);

typedef struct {
    int productType;
    int subtype;
    const char* topologyFile;
    const char* resourceFile;
    const char* outputFile;
    const char* library; /* optional; NULL when not given */
} HostArgs;

/* Exit code for a command line that cannot be run (the call itself only
 * returns 0 or -1, which the shell sees as 0 or 255). */
enum { HOST_USAGE_ERROR = 2, HOST_LOAD_ERROR = 3 };

static void HostPrintEscaped(const char* text)
{
    const unsigned char* p;
    for (p = (const unsigned char*)text; *p != '\0'; ++p) {
        switch (*p) {
        case '\\': fputs("\\\\", stdout); break;
        case '\n': fputs("\\n", stdout); break;
        case '\r': fputs("\\r", stdout); break;
        case '\t': fputs("\\t", stdout); break;
        default:
            if (*p < 0x20 || *p == 0x7f)
                printf("\\x%02x", (unsigned)*p);
            else
                putchar(*p);
        }
    }
}

static void HostPrintMessage(int level, int code, const char* text)
{
    printf("%d %d ", level, code);
    HostPrintEscaped(text != NULL ? text : "");
    putchar('\n');
    /* A crash later in the call must not swallow what was reported so far. */
    fflush(stdout);
}

static int HostParseInt(const char* text, int* value)
{
    char* end;
    long parsed;
    errno = 0;
    parsed = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return 0;
    *value = (int)parsed;
    return 1;
}

/* Fills args from argv; prints the usage and returns 0 when argv does not fit. */
static int HostParseArgs(int argc, char** argv, int libraryAllowed, HostArgs* args)
{
    const char* name = argc > 0 ? argv[0] : "host";
    int maxArgc = libraryAllowed ? 7 : 6;
    if (argc < 6 || argc > maxArgc || !HostParseInt(argv[1], &args->productType) ||
        !HostParseInt(argv[2], &args->subtype)) {
        fprintf(stderr, "usage: %s PRODUCT SUBTYPE TOPOLOGY RESOURCE OUTPUT%s\n", name,
                libraryAllowed ? " [LIBRARY]" : "");
        return 0;
    }
    args->topologyFile = argv[3];
    args->resourceFile = argv[4];
    args->outputFile = argv[5];
    args->library = argc > 6 ? argv[6] : NULL;
    return 1;
}

static int HostRun(MervaneEntry entry, const HostArgs* args)
{
    return entry(args->productType, args->subtype, HostPrintMessage, args->topologyFile,
                 args->resourceFile, args->outputFile);
}

#endif /* MERVANE_TESTS_WINDOWS_HOST_COMMON_H */
