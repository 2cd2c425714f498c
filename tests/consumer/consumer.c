/*
 * A program that uses an installed Mervane library the way a user's own
 * program does: through <mervane/mervane.h> and the installed libmervane
 * only. It compiles one example folder (topology.json, dsp_resource.json
 * and a file `product` holding "TYPE SUBTYPE") in a working folder and
 * checks the result.
 *
 *   consumer EXAMPLE_DIR WORK_DIR
 *
 * Exit status 0 when the call returned 0, sent no error and wrote the
 * analysed topology and flowchart.db; 1 otherwise.
 */
#define _XOPEN_SOURCE 700
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mervane/mervane.h>

static int errors_seen;

static void on_message(int level, int code, const char* text) {
    if (level == MERVANE_LEVEL_ERROR) {
        ++errors_seen;
        fprintf(stderr, "consumer: error %d: %s", code, text);
    }
}

static int non_empty_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

/* The absolute form of folder/name, which stays valid after chdir. */
static int example_file(const char* folder, const char* name, char* path, size_t size) {
    char joined[PATH_MAX];
    if (snprintf(joined, sizeof joined, "%s/%s", folder, name) >= (int)sizeof joined) return 0;
    if (size < PATH_MAX || !realpath(joined, path)) {
        fprintf(stderr, "consumer: no %s\n", joined);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    char topology[PATH_MAX], resource[PATH_MAX], product_file[PATH_MAX];
    int product = 0, subtype = 0, result;
    FILE* product_in;

    if (argc != 3) {
        fprintf(stderr, "usage: consumer EXAMPLE_DIR WORK_DIR\n");
        return 2;
    }
    if (!example_file(argv[1], "topology.json", topology, sizeof topology) ||
        !example_file(argv[1], "dsp_resource.json", resource, sizeof resource) ||
        !example_file(argv[1], "product", product_file, sizeof product_file))
        return 1;
    product_in = fopen(product_file, "r");
    if (!product_in || fscanf(product_in, "%d %d", &product, &subtype) < 1) {
        fprintf(stderr, "consumer: %s holds no product type\n", product_file);
        return 1;
    }
    fclose(product_in);
    if (chdir(argv[2]) != 0) {
        perror("consumer: working folder");
        return 1;
    }

    result = mervane(product, subtype, on_message, topology, resource, "topology.out.json");
    if (result != 0) fprintf(stderr, "consumer: mervane returned %d\n", result);
    if (!non_empty_file("topology.out.json")) fprintf(stderr, "consumer: no analysed topology written\n");
    if (!non_empty_file("flowchart.db")) fprintf(stderr, "consumer: no flowchart.db written\n");
    if (result != 0 || errors_seen != 0 || !non_empty_file("topology.out.json") || !non_empty_file("flowchart.db"))
        return 1;
    printf("consumer: product %d subtype %d compiled, output document and flowchart.db written\n", product,
           subtype);
    return 0;
}
