// Line and column of each finding, for the tools that print findings as
// compilers print theirs (FILE:LINE:COLUMN), so that editors and CI jump to
// the place.
#pragma once

#include <string>

#include "checks/DocumentChecks.h"

struct cJSON;

namespace checks {

// Gives each finding of `file` from `first` on the line and column of the
// value its pointer names in text (the text that tree was parsed from), or,
// where the pointer leads past the tree, of the deepest value on its way;
// a place that the text
// does not show (or no tree) keeps 0.
void PlaceFindings(Findings& findings, size_t first, const std::string& file, const std::string& text,
                   const cJSON* tree);

}  // namespace checks
