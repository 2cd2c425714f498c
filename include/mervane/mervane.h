/*
 * mervane.h - the C entry point of the Mervane topology compiler.
 *
 * One call compiles one topology document for the DSPs of a product: it
 * writes the analysed topology to the output file, writes the binary image
 * flowchart.db and the log dsplog.txt into the current directory, and
 * reports every message through the callback.
 *
 * Ownership: every pointer argument stays owned by the caller; the text
 * pointer handed to the callback is valid only while the callback runs.
 * The call is not reentrant: concurrent calls share the current directory's
 * fixed files.
 */
#ifndef MERVANE_MERVANE_H
#define MERVANE_MERVANE_H

#if defined(_WIN32)
#  if defined(MERVANE_BUILDING_LIBRARY)
#    define MERVANE_API __declspec(dllexport)
#  elif defined(MERVANE_STATIC)
#    define MERVANE_API
#  else
#    define MERVANE_API __declspec(dllimport)
#  endif
#else
#  define MERVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Message levels passed to the callback. */
#define MERVANE_LEVEL_WARNING 0
#define MERVANE_LEVEL_ERROR 1
#define MERVANE_LEVEL_INFO 2

/* Receives one message: its level, its numeric code (0 for progress) and its
 * text, which usually ends in a line feed. */
typedef void (*MessageCallback)(int level, int code, const char* text);

/* Compiles topologyFile for the product (productType, subtype), reading the
 * module catalogue from resourceFile and writing the analysed topology to
 * outputFile. Returns 0 when the three phases ran (their own failures are
 * reported through the callback), -1 for an unsupported product type or a
 * resource file that yields no text. */
MERVANE_API int mervane(int productType, int subtype, MessageCallback callback,
                        const char* topologyFile, const char* resourceFile,
                        const char* outputFile);

#ifdef __cplusplus
}
#endif

#endif /* MERVANE_MERVANE_H */
