/* mervane-json-floor: the JSON work that a call cannot avoid, done by cJSON
 * alone. A call parses the topology, builds the analysed document, prints it,
 * writes it, and reads the written file back to build the image; here the
 * analysed document's tree comes from parsing the call's own output.
 *
 *   mervane-json-floor TOPOLOGY ANALYSED OUTPUT
 *
 * Each tree and text is released as soon as the next step no longer needs
 * it, so that the peak memory is the least that the work needs. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

static char* ReadAll(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return NULL;
    char* text = NULL;
    size_t size = 0;
    if (fseek(file, 0, SEEK_END) == 0) {
        const long end = ftell(file);
        if (end >= 0 && fseek(file, 0, SEEK_SET) == 0) {
            size = (size_t)end;
            text = malloc(size + 1);
            if (text && fread(text, 1, size, file) != size) {
                free(text);
                text = NULL;
            }
        }
    }
    fclose(file);
    if (text) text[size] = '\0';
    return text;
}

static cJSON* ParseFile(const char* path) {
    char* text = ReadAll(path);
    if (!text) {
        fprintf(stderr, "mervane-json-floor: cannot read %s\n", path);
        exit(1);
    }
    cJSON* tree = cJSON_Parse(text);
    free(text);
    if (!tree) {
        fprintf(stderr, "mervane-json-floor: %s is not JSON\n", path);
        exit(1);
    }
    return tree;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: mervane-json-floor TOPOLOGY ANALYSED OUTPUT\n");
        return 2;
    }
    cJSON_Delete(ParseFile(argv[1]));

    cJSON* analysed = ParseFile(argv[2]);
    char* printed = cJSON_PrintUnformatted(analysed);
    cJSON_Delete(analysed);
    if (!printed) return 1;
    FILE* out = fopen(argv[3], "wb");
    const size_t length = strlen(printed);
    const int written = out && fwrite(printed, 1, length, out) == length;
    if (out && fclose(out) != 0) return 1;
    free(printed);
    if (!written) return 1;

    cJSON_Delete(ParseFile(argv[3]));
    return 0;
}
