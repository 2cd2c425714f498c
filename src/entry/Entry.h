// The body of the exported entry, callable inside the library and by tests.
#pragma once

#include <memory>

#include "entry/ProductTable.h"
#include "mervane/mervane.h"

int RunMervane(int productType, int subtype, MessageCallback callback, const char* topologyFile,
               const char* resourceFile, const char* outputFile);

// The same call with the analysers made by `create` (CreateAnalyser for
// RunMervane): tests run analysers that convert or walk in another way.
using AnalyserFactory = std::unique_ptr<ITopo> (*)(AnalyserClass analyser);
int RunMervaneWith(AnalyserFactory create, int productType, int subtype, MessageCallback callback,
                   const char* topologyFile, const char* resourceFile, const char* outputFile);
