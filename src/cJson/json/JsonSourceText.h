// Where the values of a parse tree stand in the text it was parsed from:
// cJSON keeps no positions, and a number beyond the range of a double keeps
// nothing of what was written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct cJSON;

struct SourceSpan {
    bool found = false;
    size_t begin = 0;
    size_t length = 0;
};

// Where an offset of a text stands: line and column, both from 1 (the column
// counts bytes).
struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};
TextPosition PositionOf(const std::string& text, size_t offset);

// The offset of the first byte after `end` that is no white space to cJSON
// (a byte above 32): where text follows the parsed value; text.size() when
// nothing does.
size_t TextAfterValue(const std::string& text, size_t end);

// Whether the JSON string token at the start of `token` (quotes included)
// holds the escape of a zero character, where the parsed text ends.
bool HoldsZeroEscape(const std::string& token);

// The span of each node of nodes in text, the text that cJSON parsed into
// tree; a node that is not in the tree, or a tree that does not match the
// text, gives a span that is not found.
std::vector<SourceSpan> SourceSpans(const std::string& text, const cJSON* tree, const std::vector<const cJSON*>& nodes);
