// The one exported function of the library.
#include "mervane/mervane.h"

#include "entry/Entry.h"

// C linkage keeps the exported name free of C++ mangling; arguments and result pass through to and
// from RunMervane unchanged.
extern "C" MERVANE_API int mervane(int productType, int subtype, MessageCallback callback,
                                   const char* topologyFile, const char* resourceFile, const char* outputFile) {
    return RunMervane(productType, subtype, callback, topologyFile, resourceFile, outputFile);
}
