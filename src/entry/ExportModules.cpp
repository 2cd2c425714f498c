#include "entry/ExportModules.h"

#include <utility>

#include "cJson/json/JsonElement.h"
#include "entry/FileAccess.h"

int ExportModules::LoadFile(std::string path, bool* parseFailed, std::string* textRead) {
    // Bounded like the topology: a folder, FIFO or device, or a file past the
    // size limit, reads as no text at all.
    std::string text;
    const int length = ReadTextFile(path, text);
    bool readFailed = !fromString(text);
    if (parseFailed) *parseFailed = !text.empty() && (readFailed || !JsonElement(text).isObject());
    if (textRead) *textRead = std::move(text);
    return length;
}

const ModuleEntry* FindModuleEntry(const ExportModules* catalogue, int type) {
    if (!catalogue) return nullptr;
    for (const auto& entry : catalogue->modules.getVec())
        if (entry->module_type == type) return entry.get();
    return nullptr;
}
