// The checks of a topology document and of a resource file that need no
// compile, as `mervane validate` prints them. Keys, kinds and values come from
// the field check that the library's own number warnings use, so both agree
// on every value.
#include "checks/DocumentChecks.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include <cjson/cJSON.h>

#include "cJson/json/JsonSourceText.h"
#include "checks/NumberWarnings.h"
#include "checks/PrintableText.h"
#include "topo/AnalysisReport.h"
#include "entry/ExportModules.h"
#include "topo/AddedModuleIds.h"
#include "topo/AnalysisTypes.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "entry/Messages.h"
#include "entry/ProductTable.h"

namespace checks {

namespace {

std::string Quoted(const std::string& text) { return "\"" + PrintableId(text) + "\""; }

// A place in the parsed tree, followed by the keys the records are read by
// (matched as the reading matches them) so that the pointer spells each key
// as the text does.
class TreePlace {
public:
    explicit TreePlace(const cJSON* node, std::string pointer = "") : node(node), pointer(std::move(pointer)) {}

    TreePlace Key(const char* key) const {
        const cJSON* child = node ? cJSON_GetObjectItem(node, key) : nullptr;
        return TreePlace(child, pointer + "/" + PointerToken(child && child->string ? child->string : key));
    }
    TreePlace Item(size_t index) const {
        const cJSON* item = cJSON_IsArray(node) ? cJSON_GetArrayItem(node, static_cast<int>(index)) : nullptr;
        return TreePlace(item, pointer + "/" + std::to_string(index));
    }
    const std::string& Pointer() const { return pointer; }
    const cJSON* Node() const { return node; }

private:
    const cJSON* node;
    std::string pointer;
};

TreePlace TopologyPlace(const TopologyView& topology, size_t index) {
    return TreePlace(topology.tree).Key("contents").Key("list_topo").Item(index);
}

// The places of the modules of a list by position, each spelt only when a
// finding asks for it: most modules have none. The items are found in one
// pass over the list (its records stand at the positions of its items), at
// the first finding.
class PlaceList {
public:
    PlaceList(TreePlace list, size_t count) : list(std::move(list)), count(count) {}
    TreePlace operator[](size_t index) const {
        if (items.empty()) FindItems();
        return TreePlace(items[index], list.Pointer() + "/" + std::to_string(index));
    }

private:
    void FindItems() const {
        const cJSON* item = cJSON_IsArray(list.Node()) ? list.Node()->child : nullptr;
        items.reserve(count);
        for (size_t i = 0; i < count; ++i, item = item ? item->next : nullptr) items.push_back(item);
    }

    TreePlace list;
    size_t count;
    mutable std::vector<const cJSON*> items;  // by position, once a finding needs one
};

PlaceList ModulePlaces(const TopologyView& topology, size_t topoIndex, size_t count) {
    return PlaceList(TopologyPlace(topology, topoIndex).Key("list_module"), count);
}

std::string FieldNoteText(const FieldNote& note) {
    using What = FieldNote::What;
    switch (note.what) {
        case What::UnknownKey:
            return "unknown key " + Quoted(note.key) + ", which the reading ignores" +
                   (note.detail.empty() ? "" : "; did you mean " + note.detail + "?");
        case What::KeyCase:
            return "key " + Quoted(note.key) + " is read as \"" + note.detail + "\", the spelling the tools write";
        case What::RepeatedKey:
            return "key " + Quoted(note.key) + " names the same field as an earlier key of this object (\"" +
                   note.detail + "\"); the reading takes the first and ignores this value";
        case What::OtherKind:
        case What::Dropped:
            return PrintableId(note.written) + " where " + note.expected + " belongs, read as " + note.detail;
        case What::Shape:
            return PrintableId(note.written) + " where " + note.expected +
                   " belongs: the reading fails here and drops the records that hold it";
        case What::CutText:
            return PrintableId(note.written) + " is read as " + PrintableId(note.detail) +
                   ": a text ends at its first zero character";
    }
    return std::string();
}

FindingLevel FieldNoteLevel(FieldNote::What what) {
    using What = FieldNote::What;
    return what == What::RepeatedKey || what == What::Dropped || what == What::Shape ? FindingLevel::kError
                                                                                       : FindingLevel::kWarning;
}

// The field check of a text as findings: a value that reads as another
// number is an error, but for a fraction where an integer belongs.
void AddFieldCheck(const FieldCheck& check, const std::string& file, Findings& findings) {
    for (const FieldNote& note : check.notes)
        findings.push_back({FieldNoteLevel(note.what), file, note.pointer, note.ownerId, FieldNoteText(note)});
    for (const NumberChange& change : check.changes) {
        const std::string text = change.fraction
                                     ? "fraction " + PrintableId(change.written) + " for an integer, read as " + change.used
                                     : "value " + PrintableId(change.written) + " is read as " + change.used;
        findings.push_back({change.fraction ? FindingLevel::kWarning : FindingLevel::kError, file, change.pointer,
                            change.ownerId, text});
    }
}

// Connections, inputs and ids of one topology, as the analysis sees them:
// the first module of an id is the one it knows.
class GraphCheck {
public:
    GraphCheck(const TopologyView& topology, size_t topoIndex, const jTopo& topo, Findings& findings)
        : file(topology.file),
          places(ModulePlaces(topology, topoIndex, topo.list_module.getVec().size())),
          findings(findings) {}

    void Run(const jTopo& topo) {
        const auto& modules = topo.list_module.getVec();
        // By the document's own ids, which outlive the check.
        const ModuleIndex index(modules);
        NumberInputs(modules);
        std::vector<size_t> firstModules;  // the position of each module that is the first of its id
        for (size_t i = 0; i < modules.size(); ++i) {
            const jModule& module = *modules[i];
            if (!index.IsFirstAt(i)) {
                Add(FindingLevel::kError, places[i].Pointer(), module.id,
                    "id " + Quoted(module.id) + " repeats the id of the module at " +
                        places[index.FirstPosition(module.id)].Pointer() +
                        "; the analysis keeps the first and skips this one");
            } else {
                firstModules.push_back(i);
                if (added_ids::IsAddedModuleId(module.id))
                    Add(FindingLevel::kWarning, places[i].Pointer(), module.id,
                        "id " + Quoted(module.id) +
                            " is one that the analysis gives a module it adds; such a module is then skipped, and "
                            "connections meant for it reach this one");
            }
            WarnGivenDsp(i, module);
        }
        for (const size_t i : firstModules) Connections(i, *modules[i], modules, index);
    }

private:
    void NumberInputs(const std::vector<std::shared_ptr<jModule>>& modules) {
        firstInput.reserve(modules.size());
        size_t inputs = 0;
        for (const auto& module : modules) {
            firstInput.push_back(inputs);
            inputs += module->list_port_rx.getVec().size();
        }
        feeders.assign(inputs, Feeder{});
    }

    // Connection k of output p of a module; found only for a finding, since
    // an item is found by walking its list.
    TreePlace ConnectionPlace(size_t module, size_t p, size_t k) const {
        return places[module].Key("list_port_tx").Item(p).Key("list_next_port").Item(k);
    }

    void Connections(size_t index, const jModule& module, const std::vector<std::shared_ptr<jModule>>& modules,
                     const ModuleIndex& firstOfId) {
        const auto& outputs = module.list_port_tx.getVec();
        for (size_t p = 0; p < outputs.size(); ++p) {
            const auto& nexts = outputs[p]->list_next_port.getVec();
            for (size_t k = 0; k < nexts.size(); ++k) {
                const jNextPorts& next = *nexts[k];
                const size_t target = firstOfId.FirstPosition(next.m_id);
                if (target == ModuleIndex::kNoPosition) {
                    Add(FindingLevel::kError, ConnectionPlace(index, p, k).Key("m_id").Pointer(), module.id,
                        "connection to module " + Quoted(next.m_id) +
                            ", which the topology does not have; the analysis skips it");
                    continue;
                }
                const size_t inputs = modules[target]->list_port_rx.getVec().size();
                if (next.id < 0 || static_cast<size_t>(next.id) >= inputs) {
                    Add(FindingLevel::kError, ConnectionPlace(index, p, k).Key("id").Pointer(), module.id,
                        "connection to input " + std::to_string(next.id) + " of module " + Quoted(next.m_id) +
                            ", which has " + std::to_string(inputs) +
                            (inputs == 1 ? " input" : " inputs") +
                            " in list_port_rx; the call reports an overflow and ignores the connection");
                    continue;
                }
                Feeder& first = feeders[firstInput[target] + static_cast<size_t>(next.id)];
                if (!first.found) {
                    first = Feeder{true, index, p, k};
                } else {
                    Add(FindingLevel::kWarning, ConnectionPlace(index, p, k).Pointer(), module.id,
                        "input " + std::to_string(next.id) + " of module " + Quoted(next.m_id) +
                            " has a feeder already, the connection at " +
                            ConnectionPlace(first.module, first.output, first.connection).Pointer());
                }
            }
        }
    }

    // The allocation places every module itself: a DSP written in the input
    // is no request, and the analysed topology holds the allocation's. 0 is
    // what the tools write for a module not yet placed.
    void WarnGivenDsp(size_t index, const jModule& module) {
        if (module.dsp_index == 0) return;
        const TreePlace given = places[index].Key("dsp_index");
        if (!given.Node()) return;
        Add(FindingLevel::kWarning, given.Pointer(), module.id,
            "dsp_index " + std::to_string(module.dsp_index) +
                " is set by the analysis: the given value will be replaced by the DSP the allocation picks");
    }

    void Add(FindingLevel level, const std::string& pointer, const std::string& module, std::string text) {
        findings.push_back({level, file, pointer, module, std::move(text)});
    }

    const std::string& file;
    PlaceList places;  // of the modules, by position
    Findings& findings;
    struct Feeder {
        bool found = false;
        size_t module = 0, output = 0, connection = 0;
    };
    // The first connection into each input of each module: input i of the
    // module at position m is feeders[firstInput[m] + i].
    std::vector<size_t> firstInput;
    std::vector<Feeder> feeders;
};

// Text after the first value (a second document, a stray "}"): the reading
// stops at the value's end and ignores the rest without a word.
void AddTextAfterValue(const std::string& file, const std::string& text, size_t parsedEnd, Findings& findings) {
    const size_t after = TextAfterValue(text, parsedEnd);
    if (after >= text.size()) return;
    constexpr size_t kShown = 24;
    std::string shown = text.substr(after, kShown);
    if (text.size() - after > kShown) shown += "...";
    const TextPosition at = PositionOf(text, after);
    findings.push_back({FindingLevel::kWarning, file, "", std::nullopt,
                        "text after the document at line " + std::to_string(at.line) + ", column " +
                            std::to_string(at.column) + " (" + Quoted(shown) +
                            "), which the reading ignores: the call reads the first document only"});
}

// A non-zero buffer_num entry: the analysis numbers that DSP's buffers on from
// it, as it does for a document that an analysis wrote.
void AddBufferStarts(const TopologyView& topology, size_t topoIndex, const jTopo& topo, Findings& findings) {
    const auto& buffers = topo.buffer_num.getVec();
    for (size_t dsp = 0; dsp < buffers.size(); ++dsp) {
        if (buffers[dsp] == 0) continue;
        findings.push_back({FindingLevel::kWarning, topology.file,
                            TopologyPlace(topology, topoIndex).Key("buffer_num").Item(dsp).Pointer(), std::nullopt,
                            "buffer_num " + std::to_string(buffers[dsp]) + " for DSP " + std::to_string(dsp) +
                                ": the analysis numbers the DSP's buffers on from it, as in a document analysed "
                                "before; an original topology holds 0"});
    }
}

// A document without a topology, or whose first topology has no module: the
// call analyses nothing and builds no flowchart.
void AddEmptyDocument(const TopologyView& topology, Findings& findings) {
    const auto& topos = topology.document.contents.list_topo.getVec();
    const TreePlace contents = TreePlace(topology.tree).Key("contents");
    if (topos.empty()) {
        findings.push_back({FindingLevel::kError, topology.file, contents.Key("list_topo").Pointer(), std::nullopt,
                            "no topology: the call analyses nothing and reports that it builds no flowchart"});
    } else if (topos.front()->list_module.getVec().empty()) {
        findings.push_back({FindingLevel::kError, topology.file, TopologyPlace(topology, 0).Key("list_module").Pointer(),
                            std::nullopt,
                            "no module in the first topology: the call analyses nothing and reports that it builds "
                            "no flowchart"});
    }
}

}  // namespace

void ParseTopology(ParsedTopology& topology, std::string file, std::string text) {
    topology.file = std::move(file);
    topology.text = std::move(text);
    topology.tree = jsontext::Parse(topology.text, topology.parsedEnd);
    topology.read = ReadTopologyChecked(topology.document, topology.text, topology.tree.get(), CheckDepth::kEverything,
                                        topology.fields);
}

Findings CheckTopology(const TopologyView& topology) {
    Findings findings;
    if (!topology.tree) {
        findings.push_back({FindingLevel::kError, topology.file, "", std::nullopt,
                            "not JSON: the call reports a parse failure and analyses nothing"});
        return findings;
    }
    AddTextAfterValue(topology.file, topology.text, topology.parsedEnd, findings);
    if (topology.read == DocumentRead::kNothing) {
        findings.push_back({FindingLevel::kError, topology.file, "", std::nullopt,
                            "not a topology document (an object with an object under \"contents\"): the call "
                            "reports a parse failure and analyses nothing"});
    }
    FieldCheck check = topology.fields;
    if (topology.read == DocumentRead::kNothing) {
        // The shape of the top has been named above; its keys may still say
        // what was meant ("contens").
        auto& notes = check.notes;
        notes.erase(std::remove_if(notes.begin(), notes.end(),
                                   [](const FieldNote& note) { return note.what == FieldNote::What::Shape; }),
                    notes.end());
    }
    AddFieldCheck(check, topology.file, findings);
    const auto& topos = topology.document.contents.list_topo.getVec();
    if (topology.read != DocumentRead::kNothing) AddEmptyDocument(topology, findings);
    for (size_t i = 0; i < topos.size(); ++i) {
        AddBufferStarts(topology, i, *topos[i], findings);
        GraphCheck(topology, i, *topos[i], findings).Run(*topos[i]);
    }
    return findings;
}

Findings CheckResource(const std::string& file, const std::string& text, const cJSON* tree, size_t parsedEnd,
                       const FieldCheck& fields) {
    Findings findings;
    if (tree) AddTextAfterValue(file, text, parsedEnd, findings);
    if (!cJSON_IsObject(tree)) {
        findings.push_back({FindingLevel::kError, file, "", std::nullopt,
                            "not a resource file (a JSON object): the call reports a parse failure, and every "
                            "module type is missing from its catalogue"});
        return findings;
    }
    AddFieldCheck(fields, file, findings);
    return findings;
}

Findings CheckCatalogue(const TopologyView& topology, const ExportModules& catalogue, const std::string& resourceFile) {
    Findings findings;
    const auto& topos = topology.document.contents.list_topo.getVec();
    for (size_t t = 0; t < topos.size(); ++t) {
        const auto& modules = topos[t]->list_module.getVec();
        const PlaceList places = ModulePlaces(topology, t, modules.size());
        for (size_t i = 0; i < modules.size(); ++i) {
            const jModule& module = *modules[i];
            if (FindModuleEntry(&catalogue, module.type)) continue;
            findings.push_back({FindingLevel::kWarning, topology.file, places[i].Key("type").Pointer(), module.id,
                                "type " + std::to_string(module.type) + " is missing from the catalogue of " +
                                    resourceFile + ": the module costs nothing and gets no level count"});
        }
    }
    return findings;
}

std::set<std::string> RemovedByOwnRules(const ModuleIndex& index) {
    std::vector<std::string> work;
    for (size_t at = 0; at < index.Modules().size(); ++at) {
        const jModule& module = *index.Modules()[at];
        if (index.IsFirstAt(at) && (module.type == kAecSourceModule || module.type == kAecReferenceModule))
            work.push_back(module.id);
    }
    std::set<std::string> removed;
    while (!work.empty()) {
        const std::string id = work.back();
        work.pop_back();
        const jModule* module = index.Find(id);
        if (!module || !removed.insert(id).second) continue;
        for (const auto& output : module->list_port_tx.getVec())
            for (const auto& next : output->list_next_port.getVec()) work.push_back(next->m_id);
    }
    return removed;
}

std::set<std::string> RemovedByOwnRules(const std::vector<std::shared_ptr<jModule>>& modules) {
    return RemovedByOwnRules(ModuleIndex(modules));
}

namespace {

// A loop as the document spells it: the link dummies that the analysis put
// into it are its own, so they are left out, and the loop closes where it
// began.
std::set<std::string> LinkDummies(const AnalysisReport& report) {
    std::set<std::string> dummies;
    for (const ReportedModule& module : report.modules)
        if (module.linkDummy) dummies.insert(module.id);
    return dummies;
}

std::string LoopText(const std::set<std::string>& dummies, const std::vector<std::string>& path) {
    std::string text;
    for (const std::string& id : path) {
        if (dummies.count(id)) continue;
        text += (text.empty() ? "" : " -> ") + PrintableId(id);
    }
    return path.empty() ? text : text + " -> " + PrintableId(path.front());
}

std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Each module of the document that no ordering pass reached: the call leaves
// it out of the analysed topology without a word.
void AddLeftOut(const TopologyView& topology, const ModuleIndex& index, const PlaceList& places,
                const AnalysisReport& report, int productType, int subtype, Findings& findings) {
    const std::set<std::string> productRules =
        RemovesByOwnRules(productType, subtype) ? RemovedByOwnRules(index) : std::set<std::string>{};
    for (const std::string& id : report.leftOut) {
        const size_t module = index.FirstPosition(id);
        if (module == ModuleIndex::kNoPosition || productRules.count(id)) continue;
        findings.push_back({FindingLevel::kError, topology.file, places[module].Pointer(), id,
                            "the analysis for product " + std::to_string(productType) +
                                " reaches this module from no source module: the call leaves it out of the "
                                "analysed topology"});
    }
}

std::string MessageText(const char* format, const std::string& module, int input = 0) {
    char text[512];
    std::snprintf(text, sizeof text, format, module.c_str(), input);
    return text;
}

// The errors that the analysis reports for the document's own connections
// to a missing module or to an input beyond a module's inputs: the
// connection checks name these at their place.
std::set<std::string> ConnectionErrors(const ModuleIndex& index) {
    std::set<std::string> texts;
    for (const jModule* module : index.Modules())
        for (const auto& output : module->list_port_tx.getVec())
            for (const auto& next : output->list_next_port.getVec()) {
                if (!index.Find(next->m_id)) {
                    texts.insert(MessageText(msg::kModuleUnfound.format, next->m_id));
                } else {
                    texts.insert(MessageText(msg::kInputOverflow.format, next->m_id, next->id));
                }
            }
    return texts;
}

// The analysis's own errors, but for those that the connection checks name.
void AddAnalysisErrors(const TopologyView& topology, const ModuleIndex& index, const AnalysisReport& report,
                       int productType, Findings& findings) {
    const std::set<std::string> named = ConnectionErrors(index);
    for (const ReportedError& error : report.errors) {
        if ((error.code == msg::kModuleUnfound.code || error.code == msg::kInputOverflow.code) &&
            named.count(error.text))
            continue;
        std::string text = error.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        findings.push_back({FindingLevel::kError, topology.file, TopologyPlace(topology, 0).Pointer(), std::nullopt,
                            "the analysis for product " + std::to_string(productType) + " reports \"" +
                                PrintableId(text) + "\""});
    }
}

}  // namespace

Findings CheckAnalysis(const TopologyView& topology, const AnalysisReport& report, int productType, int subtype) {
    Findings findings;
    const TreePlace topoPlace = TopologyPlace(topology, 0);
    auto warn = [&](std::string pointer, std::optional<std::string> module, std::string text) {
        findings.push_back({FindingLevel::kWarning, topology.file, std::move(pointer), std::move(module), std::move(text)});
    };

    // The load of the product's DSPs; numbers beyond them (AEC chains) have
    // no budget.
    float total = 0.0f;
    for (const DspLoad& load : report.loads) {
        if (load.dsp < 0 || load.dsp >= report.dspCount) continue;
        total += load.cpu;
        if (load.cpu > kDspCpuBudget)
            warn(topoPlace.Pointer(), std::nullopt,
                 "the analysis for product " + std::to_string(productType) + " puts a CPU load of " + Fixed2(load.cpu) +
                     " on DSP " + std::to_string(load.dsp) + ", above the budget of " +
                     std::to_string(PrintedCpuBudget()));
    }
    const float capacity = kDspCpuBudget * static_cast<float>(report.dspCount);
    // With one DSP the total is that DSP's load, said above.
    if (report.dspCount > 1 && total > capacity)
        warn(topoPlace.Pointer(), std::nullopt,
             "the modules' CPU load, " + Fixed2(total) + " in all, is above the " + Fixed2(capacity) + " that the " +
                 std::to_string(report.dspCount) + " DSP(s) of product " + std::to_string(productType) +
                 " hold at " + std::to_string(PrintedCpuBudget()) + " each");

    // Each loop cut, at the input the ordering will not wait for.
    const auto& modules = topology.document.contents.list_topo.getVec().empty() ||
                                  !topology.document.contents.list_topo.getVec().front()
                              ? std::vector<std::shared_ptr<jModule>>{}
                              : topology.document.contents.list_topo.getVec().front()->list_module.getVec();
    const PlaceList places = ModulePlaces(topology, 0, modules.size());
    // Indexed once, not per cut: a big topology may have as many loops as
    // it has modules.
    const ModuleIndex index(modules);
    const std::set<std::string> dummies = LinkDummies(report);
    for (const ReportedLoopCut& cut : report.loopsCut) {
        std::string pointer = topoPlace.Pointer();
        const size_t module = index.FirstPosition(cut.module);
        if (module != ModuleIndex::kNoPosition)
            pointer = places[module].Key("list_port_rx").Item(static_cast<size_t>(cut.input)).Pointer();
        std::string text = "the analysis will cut a loop at this input (" + PrintableId(cut.module) + "#" +
                           std::to_string(cut.input) + ", fed by " + PrintableId(cut.source) + " output " +
                           std::to_string(cut.sourceOutput) + ")";
        text += cut.path.empty() ? ", which the document marks as closing a loop"
                                 : ": " + LoopText(dummies, cut.path);
        warn(pointer, cut.module, text + "; the processing order does not wait for it");
    }
    AddLeftOut(topology, index, places, report, productType, subtype, findings);
    AddAnalysisErrors(topology, index, report, productType, findings);
    return findings;
}

}  // namespace checks
