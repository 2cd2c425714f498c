// mervane validate: the library's document checks (api::Check) as the tool
// prints them.
#pragma once

#include <string>

#include "api/Session.h"

namespace cli::tools {

// One finding as compilers print theirs, FILE:LINE:COLUMN: LEVEL: TEXT
// [POINTER] (FILE: LEVEL: TEXT where the text shows no place, no pointer for
// the whole file), with colour on the level word when asked; no line end.
std::string FindingLine(const checks::Finding& finding, bool color);
// One finding as a JSON object, without line end.
std::string FindingObject(const checks::Finding& finding);
// "error" or "warning".
const char* FindingLevelWord(checks::FindingLevel level);

// The findings as lines of text with a closing count (the level words
// coloured when asked), or as one JSON document.
std::string FindingsText(const checks::Findings& findings, bool color = false);
std::string FindingsJson(const checks::Findings& findings);

}  // namespace cli::tools
