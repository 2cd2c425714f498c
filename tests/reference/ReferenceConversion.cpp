/*
 * Writes reflected objects as JSON text, reads them back, copies and compares them by walking
 * their attribute tables, with every nested object passed between levels as a text of its own.
 * ToString, FromString and CopyFrom first try the known list classes and treat anything else as a
 * record. The record and list helpers call these functions again for nested objects, so the
 * recursion follows the nesting of the data. Reading and copying change the target as they go:
 * after a false result, whatever was set before the failure stays. FirstValueDifference makes the
 * same walk over two objects of one class.
 */
#include "reference/ReferenceConversion.h"

#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "cJson/json/JsonElement.h"
#include "cJson/json/JsonReflectList.h"
#include "cJson/reflect/TextNumbers.h"
#include "entry/ExportModules.h"

namespace reference {
namespace {

// A null type name matches nothing.
bool Is(const char* type, const char* name) { return type && std::strcmp(type, name) == 0; }

// dynamic_cast to a void pointer yields the start of the most derived object. The attribute
// offsets are added to that address, and the JsonReflect base need not lie there.
const char* StartOf(const JsonReflect* object) { return static_cast<const char*>(dynamic_cast<const void*>(object)); }
char* StartOf(JsonReflect* object) { return static_cast<char*>(dynamic_cast<void*>(object)); }

// Valid only for attributes whose isObject() holds, and relies on the JsonReflect base lying at
// the very start of the member, since the cast adjusts nothing.
const JsonReflect* ObjectMember(const char* start, const ReflectAttr& attr) {
    return reinterpret_cast<const JsonReflect*>(start + attr.offset);
}
JsonReflect* ObjectMember(char* start, const ReflectAttr& attr) {
    return reinterpret_cast<JsonReflect*>(start + attr.offset);
}

// ---------------------------------------------------------------------------
// Records and the document wrapper.

void WriteScalar(JsonElement& object, const ReflectAttr& attr, const std::string& value) {
    // An empty string is a value and is written. For the other types empty text means there is
    // nothing to write, and the member is left out.
    if (Is(attr.type, "string")) {
        object.member(attr.name).setString(value);
        return;
    }
    if (value.empty()) return;
    if (Is(attr.type, "int")) {
        object.member(attr.name).setInt(TextToInt(value.c_str()));
    } else if (Is(attr.type, "bool")) {
        // Only the exact text "true" gives true; "1" or "True" is written as false.
        object.member(attr.name).setBool(value == "true");
    } else {
        object.member(attr.name).setDouble(TextToDouble(value.c_str()));
    }
}

std::string RecordToString(const JsonReflect& record) {
    const char* start = StartOf(&record);
    JsonElement object;
    for (const ReflectAttr& attr : attrMap().getAttrs(&record)) {
        if (attr.isObject()) {
            // The nested object is turned into complete JSON text first and then assigned to its
            // member.
            object.member(attr.name).assignJson(ToString(*ObjectMember(start, attr)));
        } else {
            WriteScalar(object, attr, attr.getValue(start));
        }
    }
    return object.toString();
}

struct MemberText {
    // Points into the attribute list given to MemberTexts, which must outlive the result.
    // RecordFromString holds that list in a local for this reason.
    const ReflectAttr* attr;
    std::string text;
};

// Null JSON gives an empty list, which counts as success and changes nothing; any other non-object
// gives nullopt. Members that are absent or null are skipped, so the record keeps its present
// values for them. The parse tree ends with this function, before nested texts are parsed.
std::optional<std::vector<MemberText>> MemberTexts(const ReflectAttrs& attrs, const std::string& text) {
    JsonElement object(text);
    std::vector<MemberText> values;
    if (object.isNull()) return values;
    if (!object.isObject()) return std::nullopt;
    for (const ReflectAttr& attr : attrs) {
        JsonElement value = object.get(attr.name);
        if (value.isNull()) continue;
        // An object member keeps its JSON form, since FromString parses it again; a scalar becomes
        // the plain text that setValue takes.
        values.push_back({&attr, attr.isObject() ? value.toString() : value.asString()});
    }
    return values;
}

bool RecordFromString(JsonReflect& record, const std::string& text) {
    const ReflectAttrs attrs = attrMap().getAttrs(&record);
    std::optional<std::vector<MemberText>> values = MemberTexts(attrs, text);
    // Nothing has been written to the record yet, so text that is no object leaves it untouched.
    if (!values) return false;
    char* start = StartOf(&record);
    for (const MemberText& value : *values) {
        const ReflectAttr& attr = *value.attr;
        if (attr.isObject()) {
            if (!FromString(*ObjectMember(start, attr), value.text)) return false;
            continue;
        }
        if (!attr.setValue(start, value.text.c_str())) return false;
    }
    return true;
}

// Attributes are matched by name, not by position or type, so the two records may be of different
// classes. A scalar crosses over as text. Target attributes without a partner keep their values.
bool RecordCopyFrom(JsonReflect& record, const JsonReflect& other) {
    char* start = StartOf(&record);
    const char* otherStart = StartOf(&other);
    const ReflectAttrs sourceAttrs = attrMap().getAttrs(&other);
    for (const ReflectAttr& attr : attrMap().getAttrs(&record)) {
        const ReflectAttr* source = nullptr;
        for (const ReflectAttr& candidate : sourceAttrs) {
            bool sameName = std::strcmp(candidate.name, attr.name) == 0;
            // An object target accepts only an object source, while a scalar target takes the
            // first attribute of its name.
            if (sameName && (!attr.isObject() || candidate.isObject())) {
                source = &candidate;
                break;
            }
        }
        if (!source) continue;
        if (attr.isObject()) {
            if (!CopyFrom(*ObjectMember(start, attr), *ObjectMember(otherStart, *source))) return false;
            continue;
        }
        std::string value = source->getValue(otherStart);
        if (!attr.setValue(start, value.c_str())) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Lists.

template <typename T>
std::string ListToString(const JsonReflectList<T>& list) {
    JsonElement array;
    for (size_t i = 0; i < list.vec.size(); ++i) {
        // The first slot comes from element(0) and the later ones from append(). For an empty list
        // neither is called, and the result is the text of an untouched JsonElement.
        JsonElement slot = (i == 0) ? array.element(0) : array.append();
        slot.assignJson(ToString(*list.vec[i]));
    }
    return array.toString();
}

// Being no template, this overload is preferred for int lists, whose items are plain values and
// not pointers to records.
std::string ListToString(const JsonReflectList<int>& list) {
    JsonElement array;
    for (size_t i = 0; i < list.vec.size(); ++i) {
        JsonElement slot = (i == 0) ? array.element(0) : array.append();
        slot.setInt(list.vec[i]);
    }
    return array.toString();
}

template <typename T>
bool ListFromString(JsonReflectList<T>& list, const std::string& text) {
    // Declared outside the block so that the item texts outlive the tree, which is released before
    // any item is parsed in turn.
    std::vector<std::string> itemTexts;
    {
        JsonElement array(text);
        if (array.isNull()) return true;
        if (!array.isArray()) return false;
        array.forEach([&](const JsonElement& item) {
            // A string item keeps its quotes through toString, so that it is still a JSON string
            // when FromString parses it.
            itemTexts.push_back((item.isString() || item.isArray() || item.isObject()) ? item.toString()
                                                                                      : item.asString());
        });
    }
    for (const std::string& itemText : itemTexts) {
        auto record = std::make_shared<T>();
        if (!FromString(*record, itemText)) return false;
        // Items are appended and the list is never cleared: three items read into a list of two
        // make five. If an item fails, those before it stay in the list.
        list.vec.push_back(std::move(record));
    }
    return true;
}

bool ListFromString(JsonReflectList<int>& list, const std::string& text) {
    JsonElement array(text);
    if (array.isNull()) return true;
    if (!array.isArray()) return false;
    array.forEach([&](const JsonElement& item) { list.vec.push_back(item.asInt()); });
    return true;
}

// The list classes of the library, found by their run-time class.
template <typename... Elements>
struct ListKinds {
    template <typename Visit>
    static bool Dispatch(const JsonReflect& object, Visit&& visit) {
        // The fold stops at the first class that matches, so visit runs at most once. False means
        // that no listed class fits, and callers then take the object for a record; a new list
        // class therefore has to be added to LibraryLists.
        return (TryOne<Elements>(object, visit) || ...);
    }
    template <typename Element, typename Visit>
    static bool TryOne(const JsonReflect& object, Visit& visit) {
        const auto* list = dynamic_cast<const JsonReflectList<Element>*>(&object);
        if (!list) return false;
        // One Dispatch serves readers and writers. Only FromString and CopyFrom change the list,
        // and both were given a non-const object.
        visit(const_cast<JsonReflectList<Element>&>(*list));
        return true;
    }
};
using LibraryLists = ListKinds<int, jTopo, jModule, jRoutes, jInPort, jOutPort, jNextPorts, ModuleEntry>;

}  // namespace

std::string ToString(const JsonReflect& object) {
    std::string text;
    if (LibraryLists::Dispatch(object, [&](const auto& list) { text = ListToString(list); })) return text;
    return RecordToString(object);
}

bool FromString(JsonReflect& object, const std::string& text) {
    bool result = false;
    if (LibraryLists::Dispatch(object, [&](auto& list) { result = ListFromString(list, text); })) return result;
    return RecordFromString(object, text);
}

bool CopyFrom(JsonReflect& object, const JsonReflect& other) {
    bool result = false;
    // A list is copied through its text, so the source's items are added after those the target
    // already has.
    if (LibraryLists::Dispatch(object, [&](auto& list) { result = ListFromString(list, ToString(other)); })) return result;
    return RecordCopyFrom(object, other);
}

namespace {

template <typename T>
bool SameBytes(const char* a, const char* b) {
    // Compares bit patterns, unlike ==: 0.0 and -0.0 differ, and two NaNs with the same bits are
    // equal.
    return std::memcmp(a, b, sizeof(T)) == 0;
}

std::string ScalarDifference(const ReflectAttr& attr, const char* a, const char* b) {
    bool same = true;
    if (Is(attr.type, "string")) {
        same = *reinterpret_cast<const std::string*>(a) == *reinterpret_cast<const std::string*>(b);
    } else if (Is(attr.type, "int") || Is(attr.type, "float")) {
        same = SameBytes<int32_t>(a, b);
    } else if (Is(attr.type, "double")) {
        same = SameBytes<double>(a, b);
    } else if (Is(attr.type, "bool")) {
        same = SameBytes<bool>(a, b);
    }
    // a and b point at the member itself, but getValue expects the start of the record, so the
    // offset is taken off again.
    return same ? std::string() : attr.getValue(a - attr.offset) + " against " + attr.getValue(b - attr.offset);
}

template <typename T>
std::string ItemsDifference(const JsonReflectList<T>& a, const JsonReflectList<T>& b) {
    // Equal sizes are established first, because the loop indexes both lists with the same i.
    if (a.vec.size() != b.vec.size())
        return ": " + std::to_string(a.vec.size()) + " items against " + std::to_string(b.vec.size());
    for (size_t i = 0; i < a.vec.size(); ++i) {
        std::string difference = FirstValueDifference(*a.vec[i], *b.vec[i]);
        if (!difference.empty()) return "[" + std::to_string(i) + "]" + difference;
    }
    return std::string();
}

std::string ItemsDifference(const JsonReflectList<int>& a, const JsonReflectList<int>& b) {
    if (a.vec == b.vec) return std::string();
    return ": " + ListToString(a) + " against " + ListToString(b);
}

}  // namespace

std::string FirstValueDifference(const JsonReflect& a, const JsonReflect& b) {
    std::string difference;
    const bool isList = LibraryLists::Dispatch(a, [&](const auto& list) {
        using List = std::decay_t<decltype(list)>;
        // Both objects must be of the same class: the cast to a reference throws std::bad_cast if
        // b is another kind of list, and records are read with the attributes of a alone.
        difference = ItemsDifference(list, dynamic_cast<const List&>(b));
    });
    if (isList) return difference;
    const char* startA = StartOf(&a);
    const char* startB = StartOf(&b);
    for (const ReflectAttr& attr : attrMap().getAttrs(&a)) {
        difference = attr.isObject()
                         ? FirstValueDifference(*ObjectMember(startA, attr), *ObjectMember(startB, attr))
                         : ScalarDifference(attr, startA + attr.offset, startB + attr.offset);
        if (difference.empty()) continue;
        // Each level puts its own name in front, so the result reads as a path, such as
        // .contents.list_topo[0].id: x against y. The colon is added only next to a scalar, as
        // nested results bring their own.
        return "." + std::string(attr.name) + (attr.isObject() ? "" : ": ") + difference;
    }
    return std::string();
}

DocumentRead ReadTopoDocument(TopoDocument& document, const std::string& text) {
    // The shape is checked before the document is touched, so kNothing means it is unchanged.
    // kPart means that FromString failed on the way and the values read until then remain. The
    // block releases this tree before the text is parsed again.
    bool shaped = false;
    {
        const JsonElement root(text);
        shaped = root.isObject() && root.get("contents").isObject();
    }
    if (!shaped) return DocumentRead::kNothing;
    return FromString(document, text) ? DocumentRead::kWhole : DocumentRead::kPart;
}

}  // namespace reference
