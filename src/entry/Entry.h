// The body of the exported entry, callable inside the library and by tests.
#pragma once

#include <memory>
#include <string>

#include "entry/CallRecord.h"
#include "entry/ProductTable.h"
#include "mervane/mervane.h"
#include "topo/AnalysisReport.h"

int RunMervane(int productType, int subtype, MessageCallback callback, const char* topologyFile,
               const char* resourceFile, const char* outputFile);

// The same call with the analysers made by `create` (CreateAnalyser for
// RunMervane): tests run analysers that convert or walk in another way.
using AnalyserFactory = std::unique_ptr<ITopo> (*)(AnalyserClass analyser);
int RunMervaneWith(AnalyserFactory create, int productType, int subtype, MessageCallback callback,
                   const char* topologyFile, const char* resourceFile, const char* outputFile);

// The same call for the session API: the log and the image live in
// callFolder (empty: the current folder), the messages go to the listener of
// the record, and the record keeps what the call read and wrote.
int RunMervaneRecorded(int productType, int subtype, const char* topologyFile, const char* resourceFile,
                       const char* outputFile, const std::string& callFolder, CallRecord& record);

// The same call, filling `report` as the analysis runs (for the tool, which
// links the internals; the exported entry never fills one). The report stays
// empty (analysed false) when no topology was analysed. The paths of the
// loops cut are traced only when asked for (the summary prints none).
int RunMervaneReporting(int productType, int subtype, MessageCallback callback, const char* topologyFile,
                        const char* resourceFile, const char* outputFile, AnalysisReport& report,
                        LoopPaths loopPaths = LoopPaths::kUntraced);
