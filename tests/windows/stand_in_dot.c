/*
 * Stands in for Graphviz's dot in the Windows test of `mervane graph`: takes
 * its arguments from the wide command line as Windows splits it, and writes
 * each of them (its own path first), one a line in UTF-8, into the file that
 * follows -o, then "input N bytes" for the file named last. So the test sees
 * exactly what mervane.exe handed over. With MERVANE_STAND_IN_DOT_FAIL set it
 * prints one line on standard error and exits 3 instead, as dot does on a
 * graph it cannot read.
 */
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <wchar.h>

static void PrintUtf8(FILE* file, const wchar_t* text)
{
    char utf8[4096];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) == 0)
        utf8[0] = '\0';
    fprintf(file, "%s\n", utf8);
}

int main(void)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    const wchar_t* output = NULL;
    FILE* file;
    FILE* input;
    long size = -1;
    int i;

    if (GetEnvironmentVariableW(L"MERVANE_STAND_IN_DOT_FAIL", NULL, 0) > 0) {
        fputs("Error: the stand-in dot was asked to fail\nsecond line\n", stderr);
        return 3;
    }
    if (argv == NULL)
        return 2;
    for (i = 1; i + 1 < count; ++i)
        if (wcscmp(argv[i], L"-o") == 0)
            output = argv[i + 1];
    if (output == NULL || (file = _wfopen(output, L"wb")) == NULL)
        return 2;
    for (i = 0; i < count; ++i)
        PrintUtf8(file, argv[i]);
    input = _wfopen(argv[count - 1], L"rb");
    if (input != NULL) {
        if (fseek(input, 0, SEEK_END) == 0)
            size = ftell(input);
        fclose(input);
    }
    fprintf(file, "input %ld bytes\n", size);
    return fclose(file) == 0 ? 0 : 2;
}
