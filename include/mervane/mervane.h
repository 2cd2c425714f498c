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

/* Message constants: made by scripts/message-constants.py from the library's
 * message table; do not edit. Each message's level and code as the callback
 * receives them (codes are shared by messages of one kind). */
#define MERVANE_MSG_DEVICE_TYPE_ERROR_LEVEL      MERVANE_LEVEL_ERROR
#define MERVANE_MSG_DEVICE_TYPE_ERROR_CODE       1
#define MERVANE_MSG_PRODUCT_LINE_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_PRODUCT_LINE_CODE            0
#define MERVANE_MSG_BUILD_LINE_LEVEL             MERVANE_LEVEL_INFO
#define MERVANE_MSG_BUILD_LINE_CODE              0
#define MERVANE_MSG_RESOURCE_UNFOUND_LEVEL       MERVANE_LEVEL_ERROR
#define MERVANE_MSG_RESOURCE_UNFOUND_CODE        10
#define MERVANE_MSG_SIMULATE_LINE_LEVEL          MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIMULATE_LINE_CODE           0
#define MERVANE_MSG_INTERNAL_ERROR_LEVEL         MERVANE_LEVEL_ERROR
#define MERVANE_MSG_INTERNAL_ERROR_CODE          14
#define MERVANE_MSG_OPEN_FILE_FAIL_LEVEL         MERVANE_LEVEL_ERROR
#define MERVANE_MSG_OPEN_FILE_FAIL_CODE          5
#define MERVANE_MSG_READ_FILE_EMPTY_LEVEL        MERVANE_LEVEL_ERROR
#define MERVANE_MSG_READ_FILE_EMPTY_CODE         6
#define MERVANE_MSG_READ_FILE_TOO_LARGE_LEVEL    MERVANE_LEVEL_ERROR
#define MERVANE_MSG_READ_FILE_TOO_LARGE_CODE     6
#define MERVANE_MSG_PARSE_FILE_FAIL_LEVEL        MERVANE_LEVEL_ERROR
#define MERVANE_MSG_PARSE_FILE_FAIL_CODE         7
#define MERVANE_MSG_WRITE_FILE_FAIL_LEVEL        MERVANE_LEVEL_ERROR
#define MERVANE_MSG_WRITE_FILE_FAIL_CODE         15
#define MERVANE_MSG_OUTPUT_IS_RESOURCE_LEVEL     MERVANE_LEVEL_ERROR
#define MERVANE_MSG_OUTPUT_IS_RESOURCE_CODE      16
#define MERVANE_MSG_PATH_IS_CALL_FILE_LEVEL      MERVANE_LEVEL_ERROR
#define MERVANE_MSG_PATH_IS_CALL_FILE_CODE       16
#define MERVANE_MSG_REENTRANT_CALL_LEVEL         MERVANE_LEVEL_ERROR
#define MERVANE_MSG_REENTRANT_CALL_CODE          16
#define MERVANE_MSG_TOPO_VERSION_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_TOPO_VERSION_CODE            0
#define MERVANE_MSG_RESORT_MODULE_LEVEL          MERVANE_LEVEL_INFO
#define MERVANE_MSG_RESORT_MODULE_CODE           0
#define MERVANE_MSG_ALLOC_RESOURCE_LEVEL         MERVANE_LEVEL_INFO
#define MERVANE_MSG_ALLOC_RESOURCE_CODE          0
#define MERVANE_MSG_ADD_DUMMY_LEVEL              MERVANE_LEVEL_INFO
#define MERVANE_MSG_ADD_DUMMY_CODE               0
#define MERVANE_MSG_LOOP_DETECTED_LEVEL          MERVANE_LEVEL_WARNING
#define MERVANE_MSG_LOOP_DETECTED_CODE           0
#define MERVANE_MSG_MODULE_UNFOUND_LEVEL         MERVANE_LEVEL_ERROR
#define MERVANE_MSG_MODULE_UNFOUND_CODE          3
#define MERVANE_MSG_INPUT_OVERFLOW_LEVEL         MERVANE_LEVEL_ERROR
#define MERVANE_MSG_INPUT_OVERFLOW_CODE          4
#define MERVANE_MSG_RESORT_ENDLESS_LEVEL         MERVANE_LEVEL_ERROR
#define MERVANE_MSG_RESORT_ENDLESS_CODE          13
#define MERVANE_MSG_WALK_TOO_LONG_LEVEL          MERVANE_LEVEL_ERROR
#define MERVANE_MSG_WALK_TOO_LONG_CODE           13
#define MERVANE_MSG_MODULE_UPPER_LIMIT_LEVEL     MERVANE_LEVEL_INFO
#define MERVANE_MSG_MODULE_UPPER_LIMIT_CODE      0
#define MERVANE_MSG_NHS_UPPER_LIMIT_LEVEL        MERVANE_LEVEL_INFO
#define MERVANE_MSG_NHS_UPPER_LIMIT_CODE         0
#define MERVANE_MSG_DSP_RESOURCE_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_DSP_RESOURCE_CODE            0
#define MERVANE_MSG_DUMMY_MODULE_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_DUMMY_MODULE_CODE            0
#define MERVANE_MSG_NOT_IN_RESOURCE_LEVEL        MERVANE_LEVEL_WARNING
#define MERVANE_MSG_NOT_IN_RESOURCE_CODE         3
#define MERVANE_MSG_DISPATCHED_LEVEL             MERVANE_LEVEL_INFO
#define MERVANE_MSG_DISPATCHED_CODE              0
#define MERVANE_MSG_BUFFER_TEXT_LEVEL            MERVANE_LEVEL_INFO
#define MERVANE_MSG_BUFFER_TEXT_CODE             0
#define MERVANE_MSG_DSP1_COUNTS_LEVEL            MERVANE_LEVEL_INFO
#define MERVANE_MSG_DSP1_COUNTS_CODE             0
#define MERVANE_MSG_DSP2_COUNTS_LEVEL            MERVANE_LEVEL_INFO
#define MERVANE_MSG_DSP2_COUNTS_CODE             0
#define MERVANE_MSG_DSP3_COUNTS_LEVEL            MERVANE_LEVEL_INFO
#define MERVANE_MSG_DSP3_COUNTS_CODE             0
#define MERVANE_MSG_FPGA_ROUTE_LEVEL             MERVANE_LEVEL_INFO
#define MERVANE_MSG_FPGA_ROUTE_CODE              0
#define MERVANE_MSG_ROUTE_CUT_LEVEL              MERVANE_LEVEL_WARNING
#define MERVANE_MSG_ROUTE_CUT_CODE               2
#define MERVANE_MSG_LINK_PORT_LEVEL              MERVANE_LEVEL_INFO
#define MERVANE_MSG_LINK_PORT_CODE               0
#define MERVANE_MSG_FPGA_REG5A05_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_FPGA_REG5A05_CODE            0
#define MERVANE_MSG_FPGA_REG5A06_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_FPGA_REG5A06_CODE            0
#define MERVANE_MSG_DUNMER_REF_UNFOUND_LEVEL     MERVANE_LEVEL_ERROR
#define MERVANE_MSG_DUNMER_REF_UNFOUND_CODE      9
#define MERVANE_MSG_DUNMER_REF_SELF_LEVEL        MERVANE_LEVEL_ERROR
#define MERVANE_MSG_DUNMER_REF_SELF_CODE         9
#define MERVANE_MSG_ITEM_SKIPPED_LEVEL           MERVANE_LEVEL_WARNING
#define MERVANE_MSG_ITEM_SKIPPED_CODE            2
#define MERVANE_MSG_NUMBER_CHANGED_LEVEL         MERVANE_LEVEL_WARNING
#define MERVANE_MSG_NUMBER_CHANGED_CODE          2
#define MERVANE_MSG_NO_TOPOLOGY_LEVEL            MERVANE_LEVEL_ERROR
#define MERVANE_MSG_NO_TOPOLOGY_CODE             8
#define MERVANE_MSG_NO_MODULES_LEVEL             MERVANE_LEVEL_ERROR
#define MERVANE_MSG_NO_MODULES_CODE              8
#define MERVANE_MSG_RECORD_CUT_LEVEL             MERVANE_LEVEL_WARNING
#define MERVANE_MSG_RECORD_CUT_CODE              2
#define MERVANE_MSG_IMAGE_MODULES_CUT_LEVEL      MERVANE_LEVEL_WARNING
#define MERVANE_MSG_IMAGE_MODULES_CUT_CODE       2
#define MERVANE_MSG_BUFFER_COUNT_CUT_LEVEL       MERVANE_LEVEL_WARNING
#define MERVANE_MSG_BUFFER_COUNT_CUT_CODE        2
#define MERVANE_MSG_DSP_OPEN_FAIL_LEVEL          MERVANE_LEVEL_ERROR
#define MERVANE_MSG_DSP_OPEN_FAIL_CODE           5
#define MERVANE_MSG_CRC_ERROR_LEVEL              MERVANE_LEVEL_ERROR
#define MERVANE_MSG_CRC_ERROR_CODE               11
#define MERVANE_MSG_DATA_VERSION_LEVEL           MERVANE_LEVEL_INFO
#define MERVANE_MSG_DATA_VERSION_CODE            0
#define MERVANE_MSG_SIM_MODULE_LEVEL             MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIM_MODULE_CODE              0
#define MERVANE_MSG_SIM_INPUT_PORT_LEVEL         MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIM_INPUT_PORT_CODE          0
#define MERVANE_MSG_SIM_OUTPUT_PORT_LEVEL        MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIM_OUTPUT_PORT_CODE         0
#define MERVANE_MSG_SIM_INPUT_TYPE_ERROR_LEVEL   MERVANE_LEVEL_ERROR
#define MERVANE_MSG_SIM_INPUT_TYPE_ERROR_CODE    12
#define MERVANE_MSG_SIM_OUTPUT_TYPE_ERROR_LEVEL  MERVANE_LEVEL_ERROR
#define MERVANE_MSG_SIM_OUTPUT_TYPE_ERROR_CODE   12
#define MERVANE_MSG_SIM_CHECK_ERROR_LEVEL        MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIM_CHECK_ERROR_CODE         0
#define MERVANE_MSG_SIM_DSP_SUMMARY_LEVEL        MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIM_DSP_SUMMARY_CODE         0
#define MERVANE_MSG_SIM_PHY_SUMMARY_LEVEL        MERVANE_LEVEL_INFO
#define MERVANE_MSG_SIM_PHY_SUMMARY_CODE         0
/* End of the message constants. */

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
