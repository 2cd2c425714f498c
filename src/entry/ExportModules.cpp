#include "entry/ExportModules.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <utility>

#include "cJson/json/JsonElement.h"

namespace {
ExportModules* currentCatalogue = nullptr;
}

int ExportModules::LoadFile(std::string path, bool* parseFailed, std::string* textRead) {
    std::string text;
    {
        std::ifstream in(path);
        if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool readFailed = !fromString(text);
    if (parseFailed) *parseFailed = !text.empty() && (readFailed || !JsonElement(text).isObject());
    const int length = text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
    if (textRead) *textRead = std::move(text);
    return length;
}

void SetCurrent(ExportModules* catalogue) { currentCatalogue = catalogue; }

ExportModules* CurrentCatalogue() { return currentCatalogue; }

ModuleEntry* FindModuleEntry(ExportModules* catalogue, int type) {
    if (!catalogue) return nullptr;
    for (const auto& entry : catalogue->modules.getVec())
        if (entry->module_type == type) return entry.get();
    return nullptr;
}
