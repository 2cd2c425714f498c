/* mervane-bench-call: one call of the library, as a host makes it.
 *
 *   mervane-bench-call TYPE SUBTYPE TOPOLOGY RESOURCE OUTPUT
 *
 * Runs in the current directory (where the call writes dsplog.txt and
 * flowchart.db) and prints one line: the call's result, the number of
 * error-level messages and the first of them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mervane/mervane.h>

static int errors;
static int firstCode;
static char firstText[256];

static void OnMessage(int level, int code, const char* text) {
    if (level != 1) return;
    if (errors++ == 0) {
        firstCode = code;
        snprintf(firstText, sizeof firstText, "%s", text ? text : "");
        firstText[strcspn(firstText, "\r\n")] = '\0';
    }
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: mervane-bench-call TYPE SUBTYPE TOPOLOGY RESOURCE OUTPUT\n");
        return 2;
    }
    const int result = mervane(atoi(argv[1]), atoi(argv[2]), OnMessage, argv[3], argv[4], argv[5]);
    printf("result %d errors %d", result, errors);
    if (errors) printf(" first (1, %d) %s", firstCode, firstText);
    printf("\n");
    return result == 0 && errors == 0 ? 0 : 1;
}
