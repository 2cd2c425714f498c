// The JSON Schemas of the files the tool reads: the topology document and the
// DSP resource file, made from the records that read them.
#pragma once

#include <string>

namespace cli::tools {

// The schema text of a kind of file ("topology" or "resource"); empty for
// any other name.
std::string SchemaOf(const std::string& kind);

}  // namespace cli::tools
