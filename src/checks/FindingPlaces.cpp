#include "checks/FindingPlaces.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <vector>

#include "cJson/json/JsonSourceText.h"

namespace checks {

namespace {

// The reference tokens of an RFC 6901 pointer, "~1" and "~0" undone.
std::vector<std::string> PointerTokens(const std::string& pointer) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (at < pointer.size() && pointer[at] == '/') {
        const size_t end = pointer.find('/', at + 1);
        const std::string raw = pointer.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        std::string token;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                token += raw[++i] == '0' ? '~' : '/';
            } else {
                token += raw[i];
            }
        }
        tokens.push_back(std::move(token));
        if (end == std::string::npos) break;
        at = end;
    }
    return tokens;
}

// The member of an object by its key as written (the first of a repeated
// key), or the item of an array by its decimal index; null when there is none.
const cJSON* Step(const cJSON* node, const std::string& token) {
    if (cJSON_IsObject(node)) {
        for (const cJSON* member = node->child; member; member = member->next)
            if (member->string && token == member->string) return member;
        return nullptr;
    }
    if (!cJSON_IsArray(node) || token.empty() || token.find_first_not_of("0123456789") != std::string::npos ||
        token.size() > 9)
        return nullptr;
    long index = std::strtol(token.c_str(), nullptr, 10);
    for (const cJSON* item = node->child; item; item = item->next)
        if (index-- == 0) return item;
    return nullptr;
}

// The deepest value on the pointer's way through the tree.
const cJSON* Resolve(const cJSON* tree, const std::string& pointer) {
    const cJSON* node = tree;
    for (const std::string& token : PointerTokens(pointer)) {
        const cJSON* next = Step(node, token);
        if (!next) break;
        node = next;
    }
    return node;
}

}  // namespace

void PlaceFindings(Findings& findings, size_t first, const std::string& file, const std::string& text,
                   const cJSON* tree) {
    if (!tree) return;
    std::vector<Finding*> placed;
    std::vector<const cJSON*> nodes;
    for (size_t i = first; i < findings.size(); ++i) {
        if (findings[i].file != file) continue;
        placed.push_back(&findings[i]);
        nodes.push_back(Resolve(tree, findings[i].pointer));
    }
    if (placed.empty()) return;
    const std::vector<SourceSpan> spans = SourceSpans(text, tree, nodes);
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!spans[i].found) continue;
        const TextPosition position = PositionOf(text, spans[i].begin);
        placed[i]->line = position.line;
        placed[i]->column = position.column;
    }
}

}  // namespace checks
