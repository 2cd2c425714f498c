#include "cJson/json/JsonReflect.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "cJson/json/JsonReflectList.h"
#include "cJson/json/JsonText.h"
#include "cJson/json/ReadObserver.h"
#include "cJson/reflect/TextNumbers.h"

namespace {

using jsontext::Kind;

bool Is(const char* type, const char* name) { return IsStoredType(type, name); }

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

// ---------------------------------------------------------------------------
// Writing.

// A float or double member is written as the number that its "%f" text
// reads as; below the top level, as that number's printed text reads back.
void AppendFloating(const std::string& value, bool nested, std::string& out) {
    const double d = TextToDouble(value.c_str());
    const int i = jsontext::IntPartOf(d);
    if (!nested) {
        jsontext::AppendNumber(d, i, out);
        return;
    }
    const jsontext::ReadBack back = jsontext::ReadBackNumber(d, i);
    if (back.present) {
        jsontext::AppendNumber(back.value, back.intPart, out);
    } else {
        out += "null";
    }
}

void AppendMember(const ReflectAttr& attr, const char* start, bool nested, std::string& out) {
    if (attr.isObject()) {
        ObjectMember(start, attr)->writeJson(out, true);
        return;
    }
    // Strings and ints are written as they are held (their text reads back
    // as the same value); a string ends at its first zero byte.
    if (Is(attr.type, "string")) {
        jsontext::AppendString(reinterpret_cast<const std::string*>(start + attr.offset)->c_str(), out);
    } else if (Is(attr.type, "int")) {
        const int32_t number = *reinterpret_cast<const int32_t*>(start + attr.offset);
        jsontext::AppendNumber(number, number, out);
    } else if (Is(attr.type, "bool")) {
        out += attr.getValue(start);
    } else {
        AppendFloating(attr.getValue(start), nested, out);
    }
}

// A class whose keys differ only in letter case writes each later one onto
// the earlier key: one key, at the first one's place, with the last value.
void AppendObjectWithSharedKeys(const ReflectAttrs& attrs, const char* start, bool nested, std::string& out) {
    std::vector<std::pair<const char*, std::string>> members;
    for (const ReflectAttr& attr : attrs) {
        std::string value;
        AppendMember(attr, start, nested, value);
        auto shared = members.end();
        if (attr.sharesKey) {
            for (auto m = members.begin(); m != members.end(); ++m)
                if (KeysEqualIgnoringCase(m->first, attr.name)) shared = m;
        }
        if (shared != members.end()) {
            shared->second = std::move(value);
        } else {
            members.emplace_back(attr.name, std::move(value));
        }
    }
    out += '{';
    for (const auto& [key, value] : members) {
        if (key != members.front().first) out += ',';
        jsontext::AppendString(key, out);
        out += ':';
        out += value;
    }
    out += '}';
}

}  // namespace

std::string JsonReflect::toString() const {
    std::string out;
    writeJson(out, false);
    return out;
}

void JsonReflect::writeJson(std::string& out, bool nested) const {
    const char* start = StartOf(this);
    const SharedReflectAttrs table = attrMap().sharedAttrs(this);
    const ReflectAttrs& attrs = *table;
    if (attrs.empty()) {
        if (nested) out += "null";
        return;
    }
    for (const ReflectAttr& attr : attrs) {
        if (attr.sharesKey) {
            AppendObjectWithSharedKeys(attrs, start, nested, out);
            return;
        }
    }
    out += '{';
    for (const ReflectAttr& attr : attrs) {
        if (&attr != &attrs.front()) out += ',';
        jsontext::AppendString(attr.name, out);
        out += ':';
        AppendMember(attr, start, nested, out);
    }
    out += '}';
}

// ---------------------------------------------------------------------------
// Reading.

namespace {

// A scalar member from a number: its "%f" text, read by the member's rule.
// An integral number within the int range reads into an int member as itself.
bool ReadNumber(const ReflectAttr& attr, char* start, const cJSON* node, bool nested) {
    const jsontext::ReadBack number = jsontext::NumberOf(node, nested);
    const double d = number.value;
    if (Is(attr.type, "int") && d == std::floor(d) && std::fabs(d) < 2147483647.0) {
        *reinterpret_cast<int32_t*>(start + attr.offset) = static_cast<int32_t>(d);
        return true;
    }
    return attr.setValue(start, FormatDouble("%f", d).c_str());
}

// The text form of a node (empty for an object or an array), as a member
// that is not read as a number takes it.
std::string ScalarText(const cJSON* node, Kind kind, bool nested) {
    switch (kind) {
        case Kind::Number: return FormatDouble("%f", jsontext::NumberOf(node, nested).value);
        case Kind::String: return jsontext::StringOf(node);
        case Kind::True: return "true";
        case Kind::False: return "false";
        default: return std::string();
    }
}

// A scalar member from its node: the node's text form, read by the member's
// rule.
bool ReadScalar(const ReflectAttr& attr, char* start, const cJSON* node, Kind kind, bool nested) {
    if (kind == Kind::Number) return ReadNumber(attr, start, node, nested);
    return attr.setValue(start, ScalarText(node, kind, nested).c_str());
}

}  // namespace

bool JsonReflect::fromString(const std::string& text) {
    const jsontext::Tree tree = jsontext::Parse(text);
    return readJson(tree.get(), false);
}

bool JsonReflect::readJson(const cJSON* node, bool nested, ReadObserver* observer) {
    const Kind kind = jsontext::KindOf(node, nested);
    if (kind == Kind::Null) return true;
    if (kind != Kind::Object) {
        if (observer) observer->Fails(node, ReadShape::kRecord);
        return false;
    }
    char* start = StartOf(this);
    const SharedReflectAttrs table = attrMap().sharedAttrs(this);
    const ReflectAttrs& attrs = *table;
    if (observer) observer->Record(node, attrs);
    jsontext::MemberFinder members(node);
    for (const ReflectAttr& attr : attrs) {
        // Keys match ignoring case; the first matching member wins. A missing
        // key or a null value leaves the member as it is.
        const cJSON* value = members.Find(attr.name, attr.sharesKey);
        if (attr.isObject()) {
            // A member object reads the text printed from its node, where a
            // number without JSON form is null.
            if (jsontext::KindOf(value, true) == Kind::Null) {
                if (observer && value) observer->NullMember(attr, value);
                continue;
            }
            if (observer) observer->EnterMember(attr, value);
            const bool read = ObjectMember(start, attr)->readJson(value, true, observer);
            if (observer) observer->LeaveMember();
            if (!read) return false;
            continue;
        }
        const Kind valueKind = jsontext::KindOf(value, nested);
        // Empty text leaves a number or bool member as it is (setValue).
        const bool read = valueKind == Kind::Null || ReadScalar(attr, start, value, valueKind, nested);
        if (observer && value) observer->Scalar(attr, start, value, nested);
        if (!read) return false;
    }
    return true;
}

std::string jsonreflect::TextRead(const cJSON* node, bool nested) {
    return ScalarText(node, jsontext::KindOf(node, nested), nested);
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

std::unique_ptr<JsonReflect> JsonReflect::newElement() const { return nullptr; }

// ---------------------------------------------------------------------------
// Lists of ints.

void JsonReflectList<int>::writeJson(std::string& out, bool nested) const {
    if (vec.empty()) {
        if (nested) out += "null";
        return;
    }
    out += '[';
    for (size_t i = 0; i < vec.size(); ++i) {
        if (i > 0) out += ',';
        jsontext::AppendNumber(vec[i], vec[i], out);
    }
    out += ']';
}

namespace {
// The int that a list of ints reads from one of its items: the int part of a
// number, otherwise the leading integer of the item's text (0 for null,
// true, false, objects and arrays).
int ListIntOf(const cJSON* item, bool nested) {
    switch (jsontext::KindOf(item, nested)) {
        case Kind::Number: return jsontext::NumberOf(item, nested).intPart;
        case Kind::String: return TextToInt(jsontext::StringOf(item));
        default: return 0;
    }
}
}  // namespace

bool JsonReflectList<int>::readJson(const cJSON* node, bool nested, ReadObserver* observer) {
    if (jsonreflect::ReadsAsNull(node, nested)) return true;
    if (!jsonreflect::ReadsAsArray(node, nested)) {
        if (observer) observer->Fails(node, ReadShape::kList);
        return false;
    }
    size_t index = 0;
    for (const cJSON* item = jsontext::FirstChild(node); item; item = jsontext::NextSibling(item), ++index) {
        vec.push_back(ListIntOf(item, nested));
        if (observer) observer->IntItem(index, item, vec.back());
    }
    return true;
}

namespace jsonreflect {
const cJSON* FirstItem(const cJSON* array) { return jsontext::FirstChild(array); }
const cJSON* NextItem(const cJSON* item) { return jsontext::NextSibling(item); }
bool ReadsAsNull(const cJSON* node, bool nested) { return jsontext::KindOf(node, nested) == Kind::Null; }
bool ReadsAsArray(const cJSON* node, bool nested) { return jsontext::KindOf(node, nested) == Kind::Array; }

bool ReadsAsRecord(const cJSON* item) {
    // A null item (or a number without JSON form) reads as a record with the
    // default values; a number, string, boolean or array item fails.
    const Kind kind = jsontext::KindOf(item, true);
    return kind == Kind::Object || kind == Kind::Null;
}
}  // namespace jsonreflect
