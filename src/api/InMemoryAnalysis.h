// The analysis of a topology for a product with nothing written: no log
// file, no analysed topology, no image. For the tool's checks before a
// compile, which want the analysis report only (mervane validate).
#pragma once

#include <string>

#include "topo/AnalysisReport.h"

class ExportModules;
struct cJSON;

// Analyses a topology text, parsed already into `tree` (null when it did not
// parse), with the analyser and settings of the product and the catalogue,
// filling `report` (its errors too); no message goes anywhere. False, with the
// report left empty, when the product has no analyser or the text holds no
// document.
bool AnalyseInMemory(int productType, int subtype, const std::string& topologyText, const cJSON* tree,
                     const ExportModules& catalogue, AnalysisReport& report);
// The same for a text and the catalogue of `resourceFile` (read only); false
// also when the resource file yields nothing.
bool AnalyseInMemory(int productType, int subtype, const std::string& topologyText, const std::string& resourceFile,
                     AnalysisReport& report);
