// A small writer of one-line JSON text for the tools' --json output. Strings
// go through cli::JsonString, so whatever bytes a topology or an image holds,
// the text stays valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli::tools {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next value inside an object.
    JsonWriter& Key(const std::string& key);
    JsonWriter& String(const std::string& value);
    JsonWriter& Int(int64_t value);
    // A number with a fixed count of decimals (CPU loads).
    JsonWriter& Fixed(double value, int decimals);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A value that is JSON text already (another tool's --json output).
    JsonWriter& Raw(const std::string& json);
    // Key and value in one.
    template <typename Value>
    JsonWriter& Field(const std::string& key, const Value& value);

    const std::string& Text() const { return text; }

private:
    void BeforeValue();

    std::string text;
    std::vector<bool> firstInScope;  // per open object or array: no element yet
    bool valueFollowsKey = false;
};

// Overloads for Field.
inline void WriteValue(JsonWriter& writer, const std::string& value) { writer.String(value); }
inline void WriteValue(JsonWriter& writer, const char* value) { writer.String(value); }
inline void WriteValue(JsonWriter& writer, bool value) { writer.Bool(value); }
inline void WriteValue(JsonWriter& writer, int value) { writer.Int(value); }
inline void WriteValue(JsonWriter& writer, unsigned value) { writer.Int(value); }
inline void WriteValue(JsonWriter& writer, long value) { writer.Int(value); }
inline void WriteValue(JsonWriter& writer, unsigned long value) { writer.Int(static_cast<int64_t>(value)); }
inline void WriteValue(JsonWriter& writer, long long value) { writer.Int(value); }
inline void WriteValue(JsonWriter& writer, unsigned long long value) { writer.Int(static_cast<int64_t>(value)); }

template <typename Value>
JsonWriter& JsonWriter::Field(const std::string& key, const Value& value) {
    Key(key);
    WriteValue(*this, value);
    return *this;
}

}  // namespace cli::tools
