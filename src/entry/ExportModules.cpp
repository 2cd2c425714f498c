#include "entry/ExportModules.h"

#include <cjson/cJSON.h>

#include "cJson/json/JsonText.h"
#include "entry/FileAccess.h"
#include "checks/NumberWarnings.h"

int ExportModules::LoadFile(std::string path, bool* parseFailed, FieldCheck* check, CheckDepth depth) {
    // Bounded like the topology: a folder, FIFO or device, or a file past the
    // size limit, reads as no text at all.
    std::string text;
    const int length = ReadTextFile(path, text);
    // One parse and one read serve the catalogue, the shape check and the
    // field check.
    LoadTree(text, jsontext::Parse(text).get(), parseFailed, check, depth);
    return length;
}

void ExportModules::LoadTree(const std::string& text, const cJSON* tree, bool* parseFailed, FieldCheck* check,
                             CheckDepth depth) {
    FieldObserver observer = ResourceFieldObserver(depth);
    const bool readFailed = !readJson(tree, false, check ? &observer : nullptr);
    if (parseFailed) *parseFailed = !text.empty() && (readFailed || !cJSON_IsObject(tree));
    if (check) *check = observer.Finish(text, tree);
}

const ModuleEntry* FindModuleEntry(const ExportModules* catalogue, int type) {
    if (!catalogue) return nullptr;
    for (const auto& entry : catalogue->modules.getVec())
        if (entry->module_type == type) return entry.get();
    return nullptr;
}
