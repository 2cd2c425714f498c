// The part of `mervane diff` written for people: per DSP its load, modules
// and buffers before and after, the modules that moved DSP, came or went,
// and a count of each kind of change that follows from those (numbers handed
// out again, the order, the wiring through link dummies, the routes), then
// the changes that nothing of that explains.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tools/Diff.h"
#include "tools/TopoView.h"

class ExportModules;

namespace cli::tools {

// What one side shows of its DSPs: the analysed document when there is one
// (with the resource file of its compile, for the loads), else the image.
struct DiffSide {
    const jTopo* document = nullptr;
    const ExportModules* resource = nullptr;  // null: no loads
    const flowchart::DecodedImage* image = nullptr;
};

struct DspRow {
    int dsp = 0;
    DspRole role = DspRole::kDsp;
    bool hasLoad = false;
    float loadBefore = 0.0f;
    float loadAfter = 0.0f;
    size_t modulesBefore = 0;  // link dummies not counted
    size_t modulesAfter = 0;
    int64_t buffersBefore = 0;
    int64_t buffersAfter = 0;
    bool LoadChanged() const;
};

struct DiffSummary {
    std::vector<DspRow> dsps;  // ascending DSP number
    // Changes by index into the full list.
    std::vector<size_t> moves;
    std::vector<size_t> added;
    std::vector<size_t> removed;
    // Folded kinds: how many changes of each follow from the others.
    std::map<ChangeClass, size_t> followOn;
    // Shown one a line: the changes nothing above explains, then the
    // connections that changed where they lead, as seen through the link
    // dummies, which no change of the full list states as such.
    std::vector<size_t> listed;
    std::vector<Change> rewired;
    bool LoadChanged() const;
};

// `connections`: follow the documents' connections through the link dummies
// (documents compared; images carry no connections).
DiffSummary SummariseDiff(const std::vector<Change>& changes, const DiffSide& a, const DiffSide& b, bool connections);

// The summary's lines, then the listed changes, each ending in a line break;
// nothing when there is no change and no load changed.
std::string DiffSummaryText(const DiffSummary& summary, const std::vector<Change>& changes);
// The lines of the loads that changed, as the full list writes a change:
// "dsp 0: load 70.00 -> 74.00".
std::string LoadChangeText(const DiffSummary& summary);

// The JSON name of a change's meaning ("buffer_number", ...).
const char* MeaningName(ChangeClass meaning);

class JsonWriter;
// The summary as the members of a JSON object's "summary" value.
void WriteDiffSummary(JsonWriter& json, const DiffSummary& summary, const std::vector<Change>& changes);

}  // namespace cli::tools
