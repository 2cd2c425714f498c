/* mervane-bench-loop: the library call made again and again in one process,
 * the floor that a host's own cost per call is measured against.
 *
 *   mervane-bench-loop CALLS TYPE SUBTYPE TOPOLOGY RESOURCE OUTPUT
 *
 * Runs in the current directory (where the calls write dsplog.txt and
 * flowchart.db), makes one call to warm up and then CALLS timed calls, and
 * prints the time per call in milliseconds and the result of the last. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <mervane/mervane.h>

static void Ignore(int level, int code, const char* text) {
    (void)level;
    (void)code;
    (void)text;
}

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 7 || atoi(argv[1]) <= 0) {
        fprintf(stderr, "usage: mervane-bench-loop CALLS TYPE SUBTYPE TOPOLOGY RESOURCE OUTPUT\n");
        return 2;
    }
    const int calls = atoi(argv[1]);
    const int type = atoi(argv[2]);
    const int subtype = atoi(argv[3]);
    int result = mervane(type, subtype, Ignore, argv[4], argv[5], argv[6]);
    const double start = Now();
    for (int call = 0; call < calls; ++call) result = mervane(type, subtype, Ignore, argv[4], argv[5], argv[6]);
    printf("calls %d ms_per_call %.4f result %d\n", calls, (Now() - start) * 1000.0 / calls, result);
    return result == 0 ? 0 : 1;
}
