#include "cJson/json/JsonSourceText.h"

#include <cstring>
#include <unordered_map>

#include <cjson/cJSON.h>

namespace {

// Walks the text and the tree together, token by token as cJSON read them,
// and notes the span of every wanted node. The text parsed, so the scan only
// checks that text and tree still agree, and gives up where they do not.
class LockstepScan {
public:
    LockstepScan(const std::string& text, const std::unordered_map<const cJSON*, size_t>& wanted,
                 std::vector<SourceSpan>& spans)
        : text(text), wanted(wanted), spans(spans), left(wanted.size()) {}

    // cJSON skips a UTF-8 byte-order mark at the very start.
    void Run(const cJSON* tree) {
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
        SkipSpace();
        Value(tree);
    }

private:
    // false when the text does not match the tree, or when every span is found.
    bool Value(const cJSON* node) {
        const size_t begin = pos;
        if (!Token(node)) return false;
        auto hit = wanted.find(node);
        if (hit != wanted.end() && !spans[hit->second].found) {
            spans[hit->second] = SourceSpan{true, begin, pos - begin};
            if (--left == 0) return false;
        }
        return true;
    }

    bool Token(const cJSON* node) {
        switch (node->type & 0xFF) {
            case cJSON_False: return Word("false");
            case cJSON_True: return Word("true");
            case cJSON_NULL: return Word("null");
            case cJSON_Number: return Number();
            case cJSON_String: return String();
            case cJSON_Array: return Children(node, '[', ']', false);
            case cJSON_Object: return Children(node, '{', '}', true);
            default: return false;
        }
    }

    bool Children(const cJSON* node, char open, char close, bool withKeys) {
        if (!Take(open)) return false;
        for (const cJSON* child = node->child; child; child = child->next) {
            if (child != node->child && !Take(',')) return false;
            SkipSpace();
            if (withKeys) {
                if (!String()) return false;
                SkipSpace();
                if (!Take(':')) return false;
                SkipSpace();
            }
            if (!Value(child)) return false;
            SkipSpace();
        }
        SkipSpace();
        return Take(close);
    }

    // Every byte up to the closing quote; a backslash takes the next byte with it.
    bool String() {
        if (!Take('"')) return false;
        while (pos < text.size() && text[pos] != '"') pos += (text[pos] == '\\') ? 2 : 1;
        return Take('"');
    }

    // The bytes that cJSON hands to strtod: in parsed text, all of them were read.
    bool Number() {
        const size_t begin = pos;
        while (pos < text.size() && std::strchr("0123456789+-eE.", text[pos]) && text[pos] != '\0') ++pos;
        return pos > begin;
    }

    bool Word(const char* word) {
        const size_t length = std::strlen(word);
        if (text.compare(pos, length, word) != 0) return false;
        pos += length;
        return true;
    }

    bool Take(char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    }

    // cJSON's white space: every byte up to 32.
    void SkipSpace() {
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32) ++pos;
    }

    const std::string& text;
    const std::unordered_map<const cJSON*, size_t>& wanted;
    std::vector<SourceSpan>& spans;
    size_t left;
    size_t pos = 0;
};

}  // namespace

TextPosition PositionOf(const std::string& text, size_t offset) {
    TextPosition position;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else {
            ++position.column;
        }
    }
    return position;
}

size_t TextAfterValue(const std::string& text, size_t end) {
    while (end < text.size() && static_cast<unsigned char>(text[end]) <= 32) ++end;
    return end;
}

bool HoldsZeroEscape(const std::string& token) {
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        if (token[i] != '\\') continue;
        if (token.compare(i + 1, 5, "u0000") == 0) return true;
        ++i;  // the escaped byte
    }
    return false;
}

std::vector<SourceSpan> SourceSpans(const std::string& text, const cJSON* tree,
                                    const std::vector<const cJSON*>& nodes) {
    std::vector<SourceSpan> spans(nodes.size());
    if (!tree || nodes.empty()) return spans;
    std::unordered_map<const cJSON*, size_t> wanted;
    for (size_t i = 0; i < nodes.size(); ++i) wanted.emplace(nodes[i], i);
    LockstepScan(text, wanted, spans).Run(tree);
    // A node asked for twice shares the span of its first mention.
    for (size_t i = 0; i < nodes.size(); ++i) spans[i] = spans[wanted[nodes[i]]];
    return spans;
}
