// mervane validate: the library's document checks (api::Check) as the tool
// prints them.
#pragma once

#include <string>

#include "api/Session.h"

namespace cli::tools {

// The findings as lines of text with a closing count, or as one JSON document.
std::string FindingsText(const checks::Findings& findings);
std::string FindingsJson(const checks::Findings& findings);

}  // namespace cli::tools
