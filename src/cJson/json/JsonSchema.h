// A JSON Schema (draft 2020-12) of the text that a reflected record reads,
// made from the attribute lists of its class and of the classes below it.
// It states the canonical form, the one that writing gives: every key as the
// member is declared, the kind each member holds, lists as an array or null
// (an empty list is written as null), no other keys. No key is required,
// since reading gives a missing member its default.
#pragma once

#include <string>

#include "cJson/json/JsonReflect.h"

namespace jsonschema {

// The key under which a document may name the schema it follows. The
// reading ignores it as any key it does not know; the schema allows it at
// the top level only.
inline constexpr char kSchemaKey[] = "$schema";

// The schema of the text that a record of root's class reads, with a title,
// as pretty-printed JSON ending with a line break. Records below the top
// level are defined once each under "$defs", by class name, in the order in
// which the walk over the members first meets them.
std::string RecordSchemaText(const JsonReflect& root, const std::string& title);

}  // namespace jsonschema
