// The analysis of a topology for a product with nothing written: no log
// file, no analysed topology, no image. For the tool's checks before a
// compile, which want the analysis report only.
#pragma once

#include <string>

#include "mervane/mervane.h"
#include "topo/AnalysisReport.h"

class ExportModules;

// Analyses `topologyText` with the analyser and settings of the product and
// the catalogue of `resourceFile` (read only), filling `report`; the
// messages of the analysis go to `callback` (null: nowhere). False, with the
// report left empty, when the product has no analyser, the resource file
// yields nothing or the text holds no document.
bool AnalyseInMemory(int productType, int subtype, const std::string& topologyText, const std::string& resourceFile,
                     MessageCallback callback, AnalysisReport& report);
// The same with a catalogue already read.
bool AnalyseInMemory(int productType, int subtype, const std::string& topologyText, const ExportModules& catalogue,
                     MessageCallback callback, AnalysisReport& report);
