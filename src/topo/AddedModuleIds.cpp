#include "topo/AddedModuleIds.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cJson/TopoDocument.h"
#include "topo/ModuleTypes.h"

namespace added_ids {

namespace {

// Whether text is a number exactly as Numbered writes it.
bool IsNumberText(const std::string& text) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but never clears it.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The round trip rejects "02", "+2" and " 2", which strtol accepts.
    return errno == 0 && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX &&
           std::to_string(value) == text;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool IsAddedModuleId(const std::string& id) {
    // Asked of every module of a document: an id whose first letter starts
    // no form is passed by with a comparison of that letter.
    if (id.empty()) return false;
    for (const char* fixed : {kPreAecOutput, kPreAecInput, kPostAecOutput, kPostAecInput})
        if (fixed[0] == id[0] && id == fixed) return true;
    for (const char* prefix : {kDummyInput, kDummyOutput, kAecDummyInput, kAecDummyOutput})
        if (prefix[0] == id[0] && StartsWith(id, prefix) && IsNumberText(id.substr(std::strlen(prefix)))) return true;
    return false;
}

bool IsLinkDummy(const jModule& module) {
    return (module.type == kLinkInputModule && StartsWith(module.id, kDummyInput)) ||
           (module.type == kLinkOutputModule && StartsWith(module.id, kDummyOutput));
}

bool IsAecDummy(const jModule& module) {
    return (module.type == kAnalogInputModule && StartsWith(module.id, kAecDummyInput)) ||
           (module.type == kLinkOutputModule && StartsWith(module.id, kAecDummyOutput));
}

}  // namespace added_ids
