/*
 * Builds JSON by appending to one string, with a stack of flags, one per open object or array, to
 * place the commas. Nesting is not checked: the caller has to close what it opens, and to give a
 * key before each value in an object.
 */
#include "tools/JsonWriter.h"

#include <cmath>
#include <cstdio>

#include "support/Output.h"

namespace cli::tools {

// Has to run before anything is appended for a key or value. In {"a":1,"b":2} the comma comes from
// Key("b"); the values 1 and 2 follow a key, so they only clear the flag. At the top level the
// stack is empty and no comma is written.
void JsonWriter::BeforeValue() {
    if (valueFollowsKey) {
        valueFollowsKey = false;
        return;
    }
    if (!firstInScope.empty()) {
        if (!firstInScope.back()) text += ',';
        firstInScope.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    text += '{';
    firstInScope.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    text += '}';
    if (!firstInScope.empty()) firstInScope.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    text += '[';
    firstInScope.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    text += ']';
    if (!firstInScope.empty()) firstInScope.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Raw(const std::string& json) {
    BeforeValue();
    text += json;
    return *this;
}

JsonWriter& JsonWriter::Key(const std::string& key) {
    BeforeValue();
    text += JsonString(key);
    text += ':';
    valueFollowsKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(const std::string& value) {
    BeforeValue();
    text += JsonString(value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Fixed(double value, int decimals) {
    BeforeValue();
    // JSON has no infinity or NaN; a cost rule fed absurd counts may give them.
    if (!std::isfinite(value)) {
        text += "null";
        return *this;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%.*f", decimals, value);
    text += number;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    text += "null";
    return *this;
}

}  // namespace cli::tools
