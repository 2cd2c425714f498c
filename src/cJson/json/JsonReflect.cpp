#include "cJson/json/JsonReflect.h"

#include <cstring>
#include <optional>
#include <vector>

#include "cJson/json/JsonElement.h"
#include "cJson/json/JsonReflectList.h"
#include "cJson/reflect/TextNumbers.h"

namespace {

bool Is(const char* type, const char* name) { return type && std::strcmp(type, name) == 0; }

// Reflected members are addressed from the start of the whole object.
const char* StartOf(const JsonReflect* object) { return static_cast<const char*>(dynamic_cast<const void*>(object)); }
char* StartOf(JsonReflect* object) { return static_cast<char*>(dynamic_cast<void*>(object)); }

// The object member at attr of the object that starts at `start`.
const JsonReflect* ObjectMember(const char* start, const ReflectAttr& attr) {
    return reinterpret_cast<const JsonReflect*>(start + attr.offset);
}
JsonReflect* ObjectMember(char* start, const ReflectAttr& attr) {
    return reinterpret_cast<JsonReflect*>(start + attr.offset);
}

void WriteScalar(JsonElement& object, const ReflectAttr& attr, const std::string& value) {
    if (Is(attr.type, "string")) {
        object.member(attr.name).setString(value);
        return;
    }
    if (value.empty()) return;
    if (Is(attr.type, "int")) {
        object.member(attr.name).setInt(TextToInt(value.c_str()));
    } else if (Is(attr.type, "bool")) {
        // getValue gives a bool member as "true" or "false".
        object.member(attr.name).setBool(value == "true");
    } else {
        object.member(attr.name).setDouble(TextToDouble(value.c_str()));
    }
}

}  // namespace

std::string JsonReflect::toString() const {
    const char* start = StartOf(this);
    JsonElement object;
    for (const ReflectAttr& attr : attrMap().getAttrs(this)) {
        if (attr.isObject()) {
            object.member(attr.name).assignJson(ObjectMember(start, attr)->toString());
        } else {
            WriteScalar(object, attr, attr.getValue(start));
        }
    }
    return object.toString();
}

namespace {

// A member's value as read from the parsed text, held as text so that the
// parse tree can go before the members are filled in.
struct MemberText {
    const ReflectAttr* attr;
    std::string text;
};

// The values of the members present in `text`, in member order; nullopt
// when the text is JSON of another kind than an object.
std::optional<std::vector<MemberText>> MemberTexts(const ReflectAttrs& attrs, const std::string& text) {
    JsonElement object(text);
    std::vector<MemberText> values;
    if (object.isNull()) return values;
    if (!object.isObject()) return std::nullopt;
    for (const ReflectAttr& attr : attrs) {
        JsonElement value = object.get(attr.name);
        if (value.isNull()) continue;
        values.push_back({&attr, attr.isObject() ? value.toString() : value.asString()});
    }
    return values;
}

}  // namespace

// The parse tree of this level is released before the nested members parse
// their own text: otherwise every level of the document would hold a tree of
// everything below it at the same time.
bool JsonReflect::fromString(const std::string& text) {
    const ReflectAttrs attrs = attrMap().getAttrs(this);
    std::optional<std::vector<MemberText>> values = MemberTexts(attrs, text);
    if (!values) return false;
    char* start = StartOf(this);
    for (const MemberText& value : *values) {
        const ReflectAttr& attr = *value.attr;
        if (attr.isObject()) {
            if (!ObjectMember(start, attr)->fromString(value.text)) return false;
            continue;
        }
        // Empty text leaves a number or bool member as it is (setValue).
        if (!attr.setValue(start, value.text.c_str())) return false;
    }
    return true;
}

bool JsonReflect::copyFrom(const JsonReflect& other) {
    char* start = StartOf(this);
    const char* otherStart = StartOf(&other);
    const ReflectAttrs sourceAttrs = attrMap().getAttrs(&other);
    for (const ReflectAttr& attr : attrMap().getAttrs(this)) {
        const ReflectAttr* source = nullptr;
        for (const ReflectAttr& candidate : sourceAttrs) {
            // Registered types are stored types: every object member has "object".
            bool sameName = std::strcmp(candidate.name, attr.name) == 0;
            if (sameName && (!attr.isObject() || candidate.isObject())) {
                source = &candidate;
                break;
            }
        }
        if (!source) continue;
        if (attr.isObject()) {
            if (!ObjectMember(start, attr)->copyFrom(*ObjectMember(otherStart, *source))) return false;
            continue;
        }
        // Empty text leaves a number or bool member as it is (setValue).
        std::string value = source->getValue(otherStart);
        if (!attr.setValue(start, value.c_str())) return false;
    }
    return true;
}

std::string JsonReflectList<int>::toString() const {
    JsonElement array;
    for (size_t i = 0; i < vec.size(); ++i) {
        JsonElement slot = (i == 0) ? array.element(0) : array.append();
        slot.setInt(vec[i]);
    }
    return array.toString();
}

bool JsonReflectList<int>::fromString(const std::string& text) {
    JsonElement array(text);
    if (array.isNull()) return true;
    if (!array.isArray()) return false;
    array.forEach([&](const JsonElement& item) { vec.push_back(item.asInt()); });
    return true;
}
