/*
 * Reads a topology or resource tree with a FieldObserver attached and hands back what it noted as
 * a FieldCheck. The order matters: the observer is set up first, then passed to the read, and
 * finished last with the same text and tree, because it quotes the written values from them. The
 * functions that return only NumberChanges read into a scratch object and drop it.
 */
#include "checks/NumberWarnings.h"

#include "cJson/json/JsonText.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"

namespace {
// Only a text that holds the escape can hold a cut text value.
bool HoldsZeroEscapes(const std::string& text) { return text.find("\\u0000") != std::string::npos; }
}  // namespace

FieldObserver TopologyFieldObserver(CheckDepth depth) {
    // The wrapper's record is the place "contents"; modules are named by
    // their ids, topologies by their places.
    return FieldObserver("contents",
                         {{"contents", RecordPlace::Named},
                          {"list_topo", RecordPlace::ByPath},
                          {"list_module", RecordPlace::ById}},
                         depth);
}

FieldObserver ResourceFieldObserver(CheckDepth depth) {
    // A number changed in the fourth entry of the list gets the place "modules[3]".
    return FieldObserver("", {{"modules", RecordPlace::ByPath}}, depth);
}

DocumentRead ReadTopologyChecked(TopoDocument& document, const std::string& text, const cJSON* tree,
                                 CheckDepth depth, FieldCheck& check) {
    FieldObserver observer = TopologyFieldObserver(depth);
    // Must come before the read, which is when texts are noted; at kNumberChanges the call leaves
    // the flag off.
    if (HoldsZeroEscapes(text)) observer.NoteCutTexts();
    const DocumentRead read = ReadTopoDocumentTree(document, tree, &observer);
    check = FinishTopologyCheck(observer, read, text, tree);
    return read;
}

FieldCheck FinishTopologyCheck(FieldObserver& observer, DocumentRead read, const std::string& text,
                               const cJSON* tree) {
    if (read == DocumentRead::kNothing && observer.NotesAll() && tree) {
        // Read for its notes only: a text without an object under
        // "contents" gives the document nothing.
        TopoDocument none;
        // The same observer follows this read, so its notes reach Finish below; the scratch
        // document is dropped.
        none.readJson(tree, false, &observer);
    }
    FieldCheck check = observer.Finish(text, tree);
    // Nothing read, nothing changed.
    if (read == DocumentRead::kNothing) check.changes.clear();
    return check;
}

NumberChanges TopologyNumberChanges(const std::string& text) {
    TopoDocument document;
    FieldCheck check;
    // The parsed tree is a temporary that lives until this whole call returns, so Finish can still
    // use its nodes; the changes own their strings.
    ReadTopologyChecked(document, text, jsontext::Parse(text).get(), CheckDepth::kNumberChanges, check);
    return check.changes;
}

namespace {
FieldCheck CheckResource(const std::string& text, const cJSON* tree, CheckDepth depth) {
    ExportModules catalogue;
    FieldObserver observer = ResourceFieldObserver(depth);
    if (HoldsZeroEscapes(text)) observer.NoteCutTexts();
    catalogue.readJson(tree, false, &observer);
    return observer.Finish(text, tree);
}
}  // namespace

NumberChanges ResourceNumberChanges(const std::string& text) {
    return CheckResource(text, jsontext::Parse(text).get(), CheckDepth::kNumberChanges).changes;
}

void ReportNumberChanges(ITopo& analyser, const NumberChanges& changes) {
    for (const NumberChange& change : changes)
        analyser.Report(msg::kNumberChanged, change.place.c_str(), change.key.c_str(), change.written.c_str(),
                        change.used.c_str());
}
