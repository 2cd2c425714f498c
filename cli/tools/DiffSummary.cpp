/*
 * Turns the full list of changes between two sides into a short summary and prints it as text or
 * JSON. SummariseDiff first tallies each side per DSP into rows and, when asked, traces each
 * output through the link dummies to find connections whose ends differ. It then sorts the changes
 * by their meaning into moves, additions, removals, folded counts and listed ones. The summary
 * keeps indexes into the list of changes, not copies, so the writers must be given the same list
 * in the same order.
 */
#include "tools/DiffSummary.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "api/Documents.h"
#include "tools/DiffModules.h"
#include "tools/Graph.h"
#include "tools/JsonWriter.h"

namespace cli::tools {

namespace {

// The analysis routes a link through one dummy_output and one dummy_input;
// a document that chains more is followed this far and no further.
constexpr size_t kMaxDummyHops = 8;

// What one side has on each DSP number.
struct DspUse {
    // Tells a load of zero from no load at all; it stays false when the side has no resource or
    // the report names no load for this DSP.
    bool hasLoad = false;
    float load = 0.0f;
    size_t modules = 0;
    int64_t buffers = 0;
};

// One side's tally in a form that documents and images share, so that DspRows can compare either
// kind. The map holds just the DSPs in use, while dspCount can reach further.
struct SideDsps {
    std::map<int, DspUse> dsps;
    int dspCount = 0;
    std::set<int> aecChains;
};

// Counts modules and buffers from the document itself; loads come last, since they need the
// resource. Without one the side is still complete but for its loads.
SideDsps DspsOfDocument(const jTopo& document, const ExportModules* resource) {
    SideDsps side;
    const ModuleIndex index(document);
    side.dspCount = InferDspCount(index);
    side.aecChains = AecChainDsps(index, side.dspCount);
    // The lookup creates the entry for a DSP at its first module, so a module on a number beyond
    // dspCount still gets a row later.
    for (const jModule* module : index.Modules())
        if (!IsLinkDummy(*module)) ++side.dsps[module->dsp_index].modules;
    const std::vector<int>& buffers = document.buffer_num.getVec();
    // Zero counts are skipped so that they create no entry: an entry alone is enough to make
    // DspRows print a row for that DSP.
    for (size_t dsp = 0; dsp < buffers.size(); ++dsp)
        if (buffers[dsp] != 0) side.dsps[static_cast<int>(dsp)].buffers = buffers[dsp];
    if (!resource) return side;
    // The library's own cost rule, as the compile's summary applies it.
    const AnalysisReport report = ReportOfAnalysed(document, resource, side.dspCount);
    for (const DspLoad& load : report.loads) {
        DspUse& use = side.dsps[load.dsp];
        use.hasLoad = true;
        use.load = load.cpu;
    }
    return side;
}

// An image states no DSP count here, so it is taken as the highest DSP of a record plus one:
// records on DSPs 0 and 2 give 3. Link records raise that count but are not tallied as modules. No
// AEC chains and no loads are filled in.
SideDsps DspsOfImage(const flowchart::DecodedImage& image) {
    SideDsps side;
    for (const flowchart::DecodedRecord& record : image.records) {
        const int type = record.record.type;
        if (type != kLinkInputModule && type != kLinkOutputModule) ++side.dsps[record.record.dsp].modules;
        side.dspCount = std::max(side.dspCount, record.record.dsp + 1);
    }
    for (size_t dsp = 0; dsp < image.header.bufferCounts.size(); ++dsp)
        if (image.header.bufferCounts[dsp] != 0) side.dsps[static_cast<int>(dsp)].buffers = image.header.bufferCounts[dsp];
    return side;
}

// A document takes precedence over an image when a side has both. A side with neither yields an
// empty tally, so its rows read as zero.
SideDsps DspsOf(const DiffSide& side) {
    if (side.document) return DspsOfDocument(*side.document, side.resource);
    if (side.image) return DspsOfImage(*side.image);
    return {};
}

// Joins the two tallies into one row per DSP, in ascending order because the numbers pass through
// a set.
std::vector<DspRow> DspRows(const DiffSide& a, const DiffSide& b) {
    const SideDsps before = DspsOf(a);
    const SideDsps after = DspsOf(b);
    // Every DSP of the product, as far as the per-DSP tables go (a document
    // can claim any count), and every number in use.
    std::set<int> numbers;
    // The table size caps just this run of numbers, not the ones in use added below. With counts 2
    // and 3 this gives rows 0, 1 and 2; a module on DSP 5 then adds row 5 without rows 3 and 4.
    for (int dsp = 0; dsp < std::min(std::max(before.dspCount, after.dspCount), kDspTableSize); ++dsp)
        numbers.insert(dsp);
    for (const auto& entry : before.dsps) numbers.insert(entry.first);
    for (const auto& entry : after.dsps) numbers.insert(entry.first);
    // A row has one role for both sides, so it is judged by the chains of either side and the
    // larger of the two counts.
    std::set<int> aecChains = before.aecChains;
    aecChains.insert(after.aecChains.begin(), after.aecChains.end());
    const int dspCount = std::max(before.dspCount, after.dspCount);
    std::vector<DspRow> rows;
    for (int dsp : numbers) {
        const auto from = before.dsps.find(dsp);
        const auto to = after.dsps.find(dsp);
        // Stands in for a DSP that one side lacks. The references below may bind to it, so it has
        // to live as long as they do.
        const DspUse none;
        const DspUse& x = from == before.dsps.end() ? none : from->second;
        const DspUse& y = to == after.dsps.end() ? none : to->second;
        DspRow row;
        row.dsp = dsp;
        row.role = RoleOf(dsp, dspCount, aecChains);
        // Loads are compared only when both sides have a resource; otherwise a missing figure
        // would look like a drop to zero. With both, a DSP that has a load on one side alone shows
        // 0 on the other.
        row.hasLoad = a.resource && b.resource && (x.hasLoad || y.hasLoad);
        row.loadBefore = x.load;
        row.loadAfter = y.load;
        row.modulesBefore = x.modules;
        row.modulesAfter = y.modules;
        row.buffersBefore = x.buffers;
        row.buffersAfter = y.buffers;
        rows.push_back(row);
    }
    return rows;
}

// One connection as it reaches a module that is no link dummy.
struct Reach {
    std::string module;
    int64_t input = 0;
    std::vector<std::string> via;  // link dummies passed
    // Leaves `via` out on purpose: PairEqual matches by this order, so two connections to the same
    // input are equal even when they pass through different dummies.
    bool operator<(const Reach& other) const {
        return std::tie(module, input) < std::tie(other.module, other.input);
    }
};

// Where each output of each module that is no link dummy leads, through
// the dummies: (module id, output position) to what it reaches.
using Reaches = std::map<std::pair<std::string, size_t>, std::vector<Reach>>;

// Follows one connection through the link dummies, each dummy port once
// per output, so that dummies wired into each other cannot make the walk
// explode.
class ReachTracer {
public:
    // Keeps a reference, so the index must outlive the tracer.
    explicit ReachTracer(const ModuleIndex& index) : index(index) {}

    // Clears the state of the previous output first, since one tracer serves all outputs of a
    // document. Sorting gives a fixed order by target; connections to the same input stay in the
    // order they were walked.
    std::vector<Reach> Trace(const jOutPort& output) {
        passed.clear();
        via.clear();
        std::vector<Reach> reached;
        for (const auto& next : output.list_next_port.getVec())
            if (next) Follow(*next, reached);
        std::stable_sort(reached.begin(), reached.end());
        return reached;
    }

private:
    // A dummy passes its input n on to its output n. The walk ends, and the target is recorded as
    // reached, when the target is no dummy, is not found, has no output of that number, or when
    // eight dummies are already behind it. A dummy whose output leads nowhere records nothing.
    void Follow(const jNextPorts& next, std::vector<Reach>& reached) {
        const jModule* target = index.Find(next.m_id);
        if (target && IsLinkDummy(*target) && via.size() < kMaxDummyHops) {
            const auto& outputs = target->list_port_tx.getVec();
            const bool passesOn = next.id >= 0 && static_cast<size_t>(next.id) < outputs.size() &&
                                  outputs[static_cast<size_t>(next.id)];
            if (passesOn) {
                // A port already passed adds nothing more. If D1 output 0 feeds D2 input 0 and D2
                // output 0 feeds D1 input 0, the walk enters D1, then D2, and stops on meeting D1
                // again.
                if (!passed.insert({target, next.id}).second) return;
                via.push_back(target->id);
                for (const auto& further : outputs[static_cast<size_t>(next.id)]->list_next_port.getVec())
                    if (further) Follow(*further, reached);
                // Undoes the push above, so that `via` names just the dummies on the current
                // branch when the next connection is followed.
                via.pop_back();
                return;
            }
        }
        reached.push_back({next.m_id, next.id, via});
    }

    const ModuleIndex& index;
    // Dummy and input index, as passed while tracing the current output.
    std::set<std::pair<const jModule*, int>> passed;
    std::vector<std::string> via;
};

// Without a document the result is empty, so every connection of the other side counts as added or
// removed. An output that exists but reaches nothing still gets an entry, with an empty list.
Reaches ReachesOf(const jTopo* document) {
    Reaches reaches;
    if (!document) return reaches;
    const ModuleIndex index(*document);
    ReachTracer tracer(index);
    for (const jModule* module : index.Modules()) {
        // The map is keyed by module id, so a second module under the same id would overwrite the
        // outputs of the first.
        if (IsLinkDummy(*module) || !index.IsFirst(module)) continue;
        const auto& outputs = module->list_port_tx.getVec();
        for (size_t output = 0; output < outputs.size(); ++output)
            if (outputs[output]) reaches[{module->id, output}] = tracer.Trace(*outputs[output]);
    }
    return reaches;
}

// Builds a field such as "connection output 0 to mixer input 1 through d1, d2". The wording
// matters beyond display: SummariseDiff looks for the same text among the full list's changes, so
// the two must be worded alike.
Change Rewired(const std::string& module, size_t output, const Reach& reach, ChangeKind kind) {
    Change change;
    change.subject.kind = DiffSubject::Kind::kModule;
    change.subject.module = DiffValue::Text(module);
    change.field = "connection output " + std::to_string(output) + " to " + reach.module + " input " +
                   std::to_string(reach.input);
    if (!reach.via.empty()) {
        change.field += " through ";
        for (size_t k = 0; k < reach.via.size(); ++k) change.field += (k ? ", " : "") + reach.via[k];
    }
    change.kind = kind;
    change.meaning = ChangeClass::kConnection;
    return change;
}

// The connections that lead elsewhere than before, seen through the link
// dummies: those only A has, then those only B has, per output.
std::vector<Change> RewiredConnections(const jTopo* a, const jTopo* b) {
    const Reaches before = ReachesOf(a);
    const Reaches after = ReachesOf(b);
    std::set<std::pair<std::string, size_t>> outputs;
    for (const auto& entry : before) outputs.insert(entry.first);
    for (const auto& entry : after) outputs.insert(entry.first);
    std::vector<Change> changes;
    const std::vector<Reach> none;
    for (const auto& output : outputs) {
        const auto from = before.find(output);
        const auto to = after.find(output);
        const std::vector<Reach>& x = from == before.end() ? none : from->second;
        const std::vector<Reach>& y = to == after.end() ? none : to->second;
        std::vector<bool> keptX;
        std::vector<bool> keptY;
        // Repeated connections are paired one by one: if A reaches an input twice and B once, one
        // pair is kept and one removal is reported.
        PairEqual(x, y, keptX, keptY);
        for (size_t i = 0; i < x.size(); ++i)
            if (!keptX[i]) changes.push_back(Rewired(output.first, output.second, x[i], ChangeKind::kRemoved));
        for (size_t j = 0; j < y.size(); ++j)
            if (!keptY[j]) changes.push_back(Rewired(output.first, output.second, y[j], ChangeKind::kAdded));
    }
    return changes;
}

// The kinds that may be counted instead of listed. The others, such as moves, additions and
// removals, are taken as causes by SummariseDiff. A kind added here also needs its words in
// FollowOnName.
bool Folds(ChangeClass meaning) {
    switch (meaning) {
        case ChangeClass::kBufferNumber:
        case ChangeClass::kModuleNumber:
        case ChangeClass::kPhysicalPort:
        case ChangeClass::kOrder:
        case ChangeClass::kConnection:
        case ChangeClass::kLinkDummy:
        case ChangeClass::kRoute:
        case ChangeClass::kImageWhole:
            return true;
        default:
            return false;
    }
}

// A change of a module's field as a key: two changes with one key say the
// same in the same words.
using ChangeKey = std::tuple<std::string, size_t, std::string, ChangeKind>;

// The values before and after are not part of the key; for a connection the field text already
// says everything.
ChangeKey KeyOf(const Change& change) {
    return {change.subject.module.text, change.subject.occurrence, change.field, change.kind};
}

std::set<ChangeKey> KeysOf(const std::vector<Change>& changes) {
    std::set<ChangeKey> keys;
    for (const Change& change : changes)
        if (change.subject.kind == DiffSubject::Kind::kModule) keys.insert(KeyOf(change));
    return keys;
}

// Later occurrences of a key get a suffix, as in "mixer#2"; the first stays plain.
std::string ModuleName(const Change& change) {
    const DiffValue& module = change.subject.module;
    // An image record without a document to name it goes by its number.
    std::string name = module.kind == DiffValue::Kind::kText ? module.text : "module " + std::to_string(module.number);
    if (change.subject.occurrence > 1) name += "#" + std::to_string(change.subject.occurrence);
    return PrintableId(name);
}

// The default is not reached from FollowOnText, because SummariseDiff counts only kinds that Folds
// accepts.
const char* FollowOnName(ChangeClass meaning, size_t count) {
    const bool one = count == 1;
    switch (meaning) {
        case ChangeClass::kBufferNumber:
            return one ? "buffer number" : "buffer numbers";
        case ChangeClass::kModuleNumber:
            return one ? "module number" : "module numbers";
        case ChangeClass::kPhysicalPort:
            return one ? "physical port" : "physical ports";
        case ChangeClass::kOrder:
            return one ? "place in the order" : "places in the order";
        case ChangeClass::kConnection:
            return one ? "connection rewired through link dummies" : "connections rewired through link dummies";
        case ChangeClass::kLinkDummy:
            return one ? "change of link dummies" : "changes of link dummies";
        case ChangeClass::kRoute:
            return one ? "route" : "routes";
        case ChangeClass::kImageWhole:
            return one ? "image length or checksum" : "image lengths and checksums";
        default:
            return "";
    }
}

// The budget is named only for the plain DSP role, and the warning judges the load after the
// change, so a DSP that came back under its budget gets none.
std::string LoadText(const DspRow& row) {
    std::string text = "load " + CpuText(row.loadBefore);
    if (row.LoadChanged()) text += " -> " + CpuText(row.loadAfter);
    if (row.role != DspRole::kDsp) return text;
    text += " of " + std::to_string(PrintedCpuBudget());
    if (OverBudget(row.role, row.loadAfter)) text += " (over budget)";
    return text;
}

// An unchanged value is written once: 3 and 5 give "3 -> 5 modules", 4 and 4 give "4 buffers". A
// template, as module counts and buffer counts differ in type.
template <typename Number>
std::string Span(Number before, Number after, const char* unit) {
    std::string text = std::to_string(before);
    if (after != before) text += " -> " + std::to_string(after);
    return text + " " + unit;
}

std::string RowText(const DspRow& row) {
    std::string text = DspTitle(row.dsp, row.role) + ": ";
    if (row.hasLoad) text += LoadText(row) + ", ";
    return text + Span(row.modulesBefore, row.modulesAfter, "modules") + ", " +
           Span(row.buffersBefore, row.buffersAfter, "buffers");
}

// A line of the summary that names modules: "TITLE: a, b", with their count
// when more than one ("TITLE (12): a, b, ...") and no more than a person
// reads in one line; --all and --json have every one.
constexpr size_t kNamesShown = 10;

// An empty pick gives no line at all, so callers append the result without asking. Eleven picks
// print "(11)", ten names and then ", ...".
std::string NamesLine(const std::string& title, const std::vector<size_t>& picked, const std::vector<Change>& changes) {
    if (picked.empty()) return "";
    std::string text = title + (picked.size() > 1 ? " (" + std::to_string(picked.size()) + ")" : "") + ":";
    for (size_t k = 0; k < picked.size() && k < kNamesShown; ++k)
        text += (k ? ", " : " ") + ModuleName(changes[picked[k]]);
    if (picked.size() > kNamesShown) text += ", ...";
    return text + "\n";
}

// "moved DSP 0 -> 1: automixer", one line per pair of DSPs.
std::string MovesText(const DiffSummary& summary, const std::vector<Change>& changes) {
    // The map brings together moves between the same two DSPs and orders the lines by source, then
    // target. Within a line the modules keep the order of the full list.
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> byDsps;
    for (size_t k : summary.moves) byDsps[{changes[k].before.number, changes[k].after.number}].push_back(k);
    std::string text;
    for (const auto& [dsps, moved] : byDsps)
        text += NamesLine("moved DSP " + std::to_string(dsps.first) + " -> " + std::to_string(dsps.second), moved,
                          changes);
    return text;
}

// Gives one line such as "follow-on changes: 3 buffer numbers, 1 route (--all lists each)", with
// the kinds in the order of the enum.
std::string FollowOnText(const DiffSummary& summary) {
    if (summary.followOn.empty()) return "";
    std::string text = "follow-on changes:";
    bool first = true;
    for (const auto& [meaning, count] : summary.followOn) {
        text += std::string(first ? " " : ", ") + std::to_string(count) + " " + FollowOnName(meaning, count);
        first = false;
    }
    return text + " (--all lists each)\n";
}

}  // namespace

// Compares the loads as printed, so a difference lost in rounding is no change and no line can
// read "70.00 -> 70.00".
bool DspRow::LoadChanged() const { return hasLoad && CpuText(loadBefore) != CpuText(loadAfter); }

bool DiffSummary::LoadChanged() const {
    return std::any_of(dsps.begin(), dsps.end(), [](const DspRow& row) { return row.LoadChanged(); });
}

// The order of the steps matters: `rewired` must be complete when its keys and `cause` are taken
// from it, and is thinned out only after the changes have been sorted.
DiffSummary SummariseDiff(const std::vector<Change>& changes, const DiffSide& a, const DiffSide& b, bool connections) {
    DiffSummary summary;
    summary.dsps = DspRows(a, b);
    if (connections) summary.rewired = RewiredConnections(a.document, b.document);
    const std::set<ChangeKey> rewiredKeys = KeysOf(summary.rewired);
    // Whether there is anything the folding kinds could follow from. If buffer numbers are all
    // that changed, there is no cause and they are listed one by one instead of being counted.
    bool cause = !summary.rewired.empty();
    for (const Change& change : changes)
        if (!Folds(change.meaning)) cause = true;
    // Each change ends up in exactly one place: moves, added, removed, listed or a follow-on
    // count. The `continue` inside the switch goes on to the next change; `break` leads to the
    // checks below.
    for (size_t k = 0; k < changes.size(); ++k) {
        const Change& change = changes[k];
        switch (change.meaning) {
            case ChangeClass::kMove:
                summary.moves.push_back(k);
                continue;
            case ChangeClass::kModuleAdded:
                summary.added.push_back(k);
                continue;
            case ChangeClass::kModuleRemoved:
                summary.removed.push_back(k);
                continue;
            default:
                break;
        }
        // Settled before `cause` is asked, since what decides here is whether the connection's end
        // changed, not whether something else did.
        if (change.meaning == ChangeClass::kConnection) {
            // A connection that now leads elsewhere is shown as where it
            // leads; one that only takes another way through the dummies
            // follows from a move.
            if (rewiredKeys.count(KeyOf(change)) > 0) {
                summary.listed.push_back(k);
            } else {
                ++summary.followOn[ChangeClass::kConnection];
            }
            continue;
        }
        if (cause && Folds(change.meaning)) {
            ++summary.followOn[change.meaning];
        } else {
            summary.listed.push_back(k);
        }
    }
    // Left out: what the full list states in the same words (listed in its
    // place), and the connections of a module that came or went.
    std::set<std::string> cameOrWent;
    // Collected by id alone, so a rewired connection is left out when any occurrence of its module
    // came or went. Only the module that owns the output counts, not the target.
    for (const std::vector<size_t>* picked : {&summary.added, &summary.removed})
        for (size_t k : *picked) cameOrWent.insert(changes[k].subject.module.text);
    const std::set<ChangeKey> listedKeys = KeysOf(changes);
    const auto leftOut = [&](const Change& rewired) {
        return cameOrWent.count(rewired.subject.module.text) > 0 || listedKeys.count(KeyOf(rewired)) > 0;
    };
    // Keeps the order of the remaining ones: by module id, then output, removals before additions.
    summary.rewired.erase(std::remove_if(summary.rewired.begin(), summary.rewired.end(), leftOut),
                          summary.rewired.end());
    return summary;
}

// A load can change with no change in the list, so both are checked before giving up. Once there
// is something to say, the rows of all DSPs are printed, changed or not.
std::string DiffSummaryText(const DiffSummary& summary, const std::vector<Change>& changes) {
    if (changes.empty() && !summary.LoadChanged()) return "";
    std::string text;
    // The line break is added after PrintableId, so it is not part of the text that call works on.
    for (const DspRow& row : summary.dsps) text += PrintableId(RowText(row)) + "\n";
    text += MovesText(summary, changes);
    text += NamesLine("added", summary.added, changes);
    text += NamesLine("removed", summary.removed, changes);
    text += FollowOnText(summary);
    for (size_t k : summary.listed) text += ChangeLine(changes[k]);
    for (const Change& change : summary.rewired) text += ChangeLine(change);
    return text;
}

// Covers loads alone, for use beside the full list, and is empty when no printed load differs.
std::string LoadChangeText(const DiffSummary& summary) {
    std::string text;
    for (const DspRow& row : summary.dsps)
        if (row.LoadChanged())
            text += "dsp " + std::to_string(row.dsp) + ": load " + CpuText(row.loadBefore) + " -> " +
                    CpuText(row.loadAfter) + "\n";
    return text;
}

// These names are output that programs read, so renaming one breaks its readers. The switch has no
// default, which lets a compiler warn when a new kind is not handled.
const char* MeaningName(ChangeClass meaning) {
    switch (meaning) {
        case ChangeClass::kMove:
            return "move";
        case ChangeClass::kModuleAdded:
            return "module_added";
        case ChangeClass::kModuleRemoved:
            return "module_removed";
        case ChangeClass::kBufferNumber:
            return "buffer_number";
        case ChangeClass::kModuleNumber:
            return "module_number";
        case ChangeClass::kPhysicalPort:
            return "physical_port";
        case ChangeClass::kOrder:
            return "order";
        case ChangeClass::kConnection:
            return "connection";
        case ChangeClass::kLinkDummy:
            return "link_dummy";
        case ChangeClass::kRoute:
            return "route";
        case ChangeClass::kImageWhole:
            return "image_whole";
        case ChangeClass::kOther:
            break;
    }
    return "other";
}

namespace {

// The load members are left out entirely when the row has no load, so a reader must not expect
// them. Unlike LoadChanged, which goes by CpuText, the figures here are always written with two
// decimals.
void WriteDspRow(JsonWriter& json, const DspRow& row) {
    json.BeginObject().Field("dsp", row.dsp);
    json.Field("role", row.role == DspRole::kDsp ? "dsp" : row.role == DspRole::kAecChain ? "aec_chain" : "outside");
    if (row.hasLoad) {
        json.Key("load_before").Fixed(row.loadBefore, 2).Key("load_after").Fixed(row.loadAfter, 2);
        json.Field("over_budget", OverBudget(row.role, row.loadAfter));
    }
    json.Field("modules_before", row.modulesBefore).Field("modules_after", row.modulesAfter);
    json.Field("buffers_before", static_cast<long long>(row.buffersBefore))
        .Field("buffers_after", static_cast<long long>(row.buffersAfter));
    json.EndObject();
}

// The member is a string for a module known by text and a number otherwise, so readers must accept
// both. The occurrence is written even when it is the first.
void WriteModuleName(JsonWriter& json, const Change& change) {
    const DiffValue& module = change.subject.module;
    json.Key("module");
    if (module.kind == DiffValue::Kind::kText) {
        json.String(module.text);
    } else {
        json.Int(module.number);
    }
    json.Field("occurrence", change.subject.occurrence);
}

// Serves moves, additions and removals alike. The DSP members depend on the change's kind: only a
// changed value has both a before and an after to give.
void WriteModules(JsonWriter& json, const char* key, const std::vector<size_t>& picked,
                  const std::vector<Change>& changes) {
    json.Key(key).BeginArray();
    for (size_t k : picked) {
        json.BeginObject();
        WriteModuleName(json, changes[k]);
        if (changes[k].kind == ChangeKind::kChanged)
            json.Field("dsp_before", static_cast<long long>(changes[k].before.number))
                .Field("dsp_after", static_cast<long long>(changes[k].after.number));
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace

// Listed changes are written as indexes, so they have meaning only beside the same list of
// changes. Rewired connections are written out in full, because no entry of that list states them.
void WriteDiffSummary(JsonWriter& json, const DiffSummary& summary, const std::vector<Change>& changes) {
    json.BeginObject().Field("load_changed", summary.LoadChanged()).Key("dsps").BeginArray();
    for (const DspRow& row : summary.dsps) WriteDspRow(json, row);
    json.EndArray();
    WriteModules(json, "moved", summary.moves, changes);
    WriteModules(json, "added", summary.added, changes);
    WriteModules(json, "removed", summary.removed, changes);
    // The changes the text shows one a line, by their index in "changes".
    json.Key("listed").BeginArray();
    for (size_t k : summary.listed) json.Int(static_cast<int64_t>(k));
    json.EndArray().Key("follow_on").BeginObject();
    for (const auto& [meaning, count] : summary.followOn) json.Field(MeaningName(meaning), count);
    json.EndObject().Key("rewired").BeginArray();
    for (const Change& change : summary.rewired) WriteChange(json, change);
    json.EndArray().EndObject();
}

}  // namespace cli::tools
