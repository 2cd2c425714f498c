#include "api/RuleNotes.h"

#include "api/Documents.h"
#include "entry/Messages.h"
#include "flowchart/FlowchartImage.h"
#include "topo/AddedModuleIds.h"

namespace api {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A record-cut warning taken apart by its format, "module %s: %s, flowchart
// record cut to fit.\n": the module's id and what was cut. The second part
// is made of fixed words and numbers, without ": ", so the last ": " ends
// the id, whatever the id holds. A text that the log's buffer cut short
// lacks the end and is none.
struct RecordCutText {
    std::string module;
    std::string what;
};

bool ParseRecordCut(const std::string& text, RecordCutText& cut) {
    const std::string format = msg::kRecordCut.format;
    const size_t idAt = format.find("%s");
    const size_t whatAt = format.find("%s", idAt + 2);
    if (idAt == std::string::npos || whatAt == std::string::npos) return false;
    const std::string head = format.substr(0, idAt);
    const std::string between = format.substr(idAt + 2, whatAt - idAt - 2);
    const std::string tail = format.substr(whatAt + 2);
    if (text.size() < head.size() + between.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        !EndsWith(text, tail))
        return false;
    const std::string body = text.substr(head.size(), text.size() - head.size() - tail.size());
    const size_t split = body.rfind(between);
    if (split == std::string::npos) return false;
    cut.module = body.substr(0, split);
    cut.what = body.substr(split + between.size());
    return true;
}

}  // namespace

void RuleNotes::TopologyRead(const TopoDocument& document) {
    const jTopo* analysed = FirstTopology(document);
    if (!analysed) return;
    for (const auto& module : analysed->list_module.getVec())
        if (module && added_ids::IsAddedModuleId(module->id)) documentAddedIds.insert(module->id);
}

bool RuleNotes::FollowsFromRules(int level, int code, const std::string& text) {
    if (level != msg::kRecordCut.level || code != msg::kRecordCut.code) return false;
    RecordCutText cut;
    if (!ParseRecordCut(text, cut)) return false;
    if (EndsWith(cut.what, flowchart::kCountCutWords)) {
        // Its port lists are then cut at the byte's limit, which no wiring means.
        countsCut.insert(cut.module);
        return false;
    }
    return added_ids::IsAddedModuleId(cut.module) && !documentAddedIds.count(cut.module) &&
           !countsCut.count(cut.module);
}

}  // namespace api
