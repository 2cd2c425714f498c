// What the analysis steps note while they run, for the report that the
// analyser completes at the end (topo/AnalysisReport.h). Only an analyser
// that was given a report notes anything.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "topo/AnalysisReport.h"
#include "topo/AnalysisTypes.h"
#include "topo/ModuleIndex.h"

struct ReportNotes {
    // The cost that the allocation gave each record it placed. By record, not
    // by id: of records that repeat an id the allocation sees one, which need
    // not be the first of the analysed topology.
    std::unordered_map<const jModule*, float> allocatedCosts;
    // The loop that each marked input closes, by (module id, input position),
    // as the last detection that marked it found it.
    std::map<std::pair<std::string, int>, std::vector<std::string>> loopPaths;
    // The error messages logged so far, for the report's list.
    std::vector<ReportedError> errors;
};

// A loop closed by a connection from `feeder` into `target`: target, ...,
// feeder, along connections into unmarked inputs. Empty when the modules no
// longer hold such a path. Numbers no id in the index.
std::vector<std::string> LoopPath(const ModuleIndex& index, const std::string& target, const std::string& feeder);

class ExportModules;
struct AnalysisReport;

// The report of a topology that an analysis already wrote, as if its analysis
// had left it so with nothing noted on the way: every cost is the cost rule
// applied to the records, and no loop has a path. Writes no file.
AnalysisReport ReportOfAnalysed(const jTopo& analysed, const ExportModules* catalogue, int dspCount);
