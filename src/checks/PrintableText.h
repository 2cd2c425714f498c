// How the tools show the bytes of a document to a person: one rule for the
// findings, the summary, the graph, inspect and diff.
#pragma once

#include <string>

namespace checks {

// A module's id as a person reads it: control characters shown as '?'.
std::string PrintableId(const std::string& id);

}  // namespace checks
