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

// The span of each node of nodes in text, the text that cJSON parsed into
// tree; a node that is not in the tree, or a tree that does not match the
// text, gives a span that is not found.
std::vector<SourceSpan> SourceSpans(const std::string& text, const cJSON* tree, const std::vector<const cJSON*>& nodes);
