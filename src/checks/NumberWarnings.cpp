#include "checks/NumberWarnings.h"

#include <cjson/cJSON.h>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonText.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"

namespace {

// The document wrapper holds the root record under "contents" (any case);
// the root reads the text that the wrapper printed.
const cJSON* ContentsOf(const cJSON* tree) {
    if (!cJSON_IsObject(tree)) return nullptr;
    const cJSON* contents = cJSON_GetObjectItem(tree, "contents");
    return cJSON_IsObject(contents) ? contents : nullptr;
}

RecordLists TopologyLists() {
    RecordLists lists;
    lists.add<jTopo>(RecordPlace::ByPath)
        .add<jModule>(RecordPlace::ById)
        .add<jInPort>(RecordPlace::InOwner)
        .add<jOutPort>(RecordPlace::InOwner)
        .add<jNextPorts>(RecordPlace::InOwner)
        .add<jRoutes>(RecordPlace::InOwner);
    return lists;
}

RecordLists ResourceLists() {
    RecordLists lists;
    lists.add<ModuleEntry>(RecordPlace::ByPath);
    return lists;
}

}  // namespace

NumberChanges TopologyNumberChanges(const std::string& text) {
    return TopologyNumberChangesIn(text, jsontext::Parse(text).get());
}

NumberChanges TopologyNumberChangesIn(const std::string& text, const cJSON* tree) {
    const cJSON* contents = ContentsOf(tree);
    if (!contents) return {};
    jTopos schema;
    return FindNumberChanges({text, tree, contents, "contents", true, "/" + PointerToken(contents->string)}, schema,
                             TopologyLists());
}

FieldCheck CheckTopologyFields(const std::string& text, const cJSON* tree) {
    if (!tree) return {};
    // From the top, so that the wrapper's own keys are checked too.
    TopoDocument schema;
    return CheckFields({text, tree, tree, "contents", false}, schema, TopologyLists());
}

FieldCheck CheckResourceFields(const std::string& text, const cJSON* tree) {
    if (!tree) return {};
    ExportModules schema;
    return CheckFields({text, tree, tree, "", false}, schema, ResourceLists());
}

NumberChanges ResourceNumberChanges(const std::string& text) {
    return ResourceNumberChangesIn(text, jsontext::Parse(text).get());
}

NumberChanges ResourceNumberChangesIn(const std::string& text, const cJSON* tree) {
    if (!tree) return {};
    ExportModules schema;
    return FindNumberChanges({text, tree, tree, "", false}, schema, ResourceLists());
}

void ReportNumberChanges(ITopo& analyser, const NumberChanges& changes) {
    for (const NumberChange& change : changes)
        analyser.Report(msg::kNumberChanged, change.place.c_str(), change.key.c_str(), change.written.c_str(),
                        change.used.c_str());
}
