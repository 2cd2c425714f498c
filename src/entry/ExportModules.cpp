#include "entry/ExportModules.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "cJson/json/JsonElement.h"

int ExportModules::LoadFile(std::string path, bool* parseFailed) {
    std::string text;
    {
        std::ifstream in(path);
        if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool readFailed = !fromString(text);
    if (parseFailed) *parseFailed = !text.empty() && (readFailed || !JsonElement(text).isObject());
    return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

const ModuleEntry* FindModuleEntry(const ExportModules* catalogue, int type) {
    if (!catalogue) return nullptr;
    for (const auto& entry : catalogue->modules.getVec())
        if (entry->module_type == type) return entry.get();
    return nullptr;
}
