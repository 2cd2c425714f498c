#include "cJson/json/NumberFields.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <cjson/cJSON.h>

#include "cJson/json/JsonElement.h"
#include "cJson/json/JsonSourceText.h"
#include "cJson/reflect/TextNumbers.h"

void JsonTreeDelete::operator()(cJSON* tree) const { cJSON_Delete(tree); }

JsonTree ParseAsRead(const std::string& text) {
    if (text.empty()) return JsonTree(cJSON_CreateObject());
    return JsonTree(cJSON_ParseWithLength(text.data(), text.size()));
}

const RecordLists::Kind* RecordLists::find(const JsonReflect& member) const {
    const std::type_index type(typeid(member));
    for (const Kind& kind : kinds)
        if (kind.list == type) return &kind;
    return nullptr;
}

namespace {

// ---------------------------------------------------------------------------
// The value as written and the value used.

bool IsKind(const cJSON* node, int kind) { return node && (node->type & 0xFF) == kind; }
bool IsJsonNull(const cJSON* node) { return !node || IsKind(node, cJSON_NULL); }

// What a node is once its parent's text has been printed and parsed again: a
// number beyond the range of a double prints as null.
bool ReadsAsNull(const cJSON* node, bool printed) {
    return IsJsonNull(node) || (printed && IsKind(node, cJSON_Number) && !std::isfinite(node->valuedouble));
}

JsonElement Element(const cJSON* node) { return JsonElement(const_cast<cJSON*>(node), JsonElement()); }

// The text that the reading hands to a scalar member: the node's own text,
// or, for a record read from its parent's printed text, the text of the node
// printed and parsed again.
std::string LeafText(const cJSON* node, bool printed) {
    if (!printed) return Element(node).asString();
    return JsonElement(Element(node).toString()).asString();
}

// The int that a list of ints reads from an element of its printed text.
int ListIntOf(const cJSON* node) { return JsonElement(Element(node).toString()).asInt(); }

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipDigits(const char* p, int& digits) {
    for (; IsDigit(*p); ++p) ++digits;
    return p;
}

// A text that is a decimal number and nothing else (white space around it
// aside): its value; otherwise none.
std::optional<double> DecimalText(const char* text) {
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    const char* begin = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    p = SkipDigits(p, digits);
    if (*p == '.') p = SkipDigits(p + 1, digits);
    if (digits == 0) return std::nullopt;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        int exponentDigits = 0;
        p = SkipDigits(p, exponentDigits);
        if (exponentDigits == 0) return std::nullopt;
    }
    const std::string number(begin, p);
    while (IsCSpace(*p)) ++p;
    if (*p != '\0') return std::nullopt;
    return TextToDouble(number.c_str());
}

// The number a value stands for as written: a number, a bool as 1 or 0, a
// text holding a decimal number; none for other texts, objects and arrays.
std::optional<double> WrittenNumber(const cJSON* node) {
    if (IsKind(node, cJSON_Number)) return node->valuedouble;
    if (IsKind(node, cJSON_True)) return 1.0;
    if (IsKind(node, cJSON_False)) return 0.0;
    if (IsKind(node, cJSON_String)) return DecimalText(node->valuestring ? node->valuestring : "");
    return std::nullopt;
}

bool SameInt(std::optional<double> written, int used) {
    return written && std::isfinite(*written) && *written == static_cast<double>(used);
}

// Compared as floats: a float field holds no more than that.
bool SameFloat(std::optional<double> written, float used) {
    if (!written || !std::isfinite(*written) || !std::isfinite(used) || std::fabs(*written) > FLT_MAX) return false;
    return static_cast<float>(*written) == used;
}

// Whole numbers that every route reads unchanged: most values of a document.
bool IsPlainInt(const cJSON* node) {
    if (!IsKind(node, cJSON_Number)) return false;
    const double d = node->valuedouble;
    return std::isfinite(d) && d == std::floor(d) && d >= INT_MIN && d <= INT_MAX;
}

bool IsPlainFloat(const cJSON* node) {
    if (!IsKind(node, cJSON_Number)) return false;
    const double d = node->valuedouble;
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 16777216.0;
}

char* StartOf(JsonReflect& record) { return static_cast<char*>(dynamic_cast<void*>(&record)); }

// The value that the reflection's own setValue gives the member for text;
// the member keeps its value again afterwards.
template <typename T>
T ValueRead(JsonReflect& record, const ReflectAttr& attr, const std::string& text) {
    char* start = StartOf(record);
    T& member = *reinterpret_cast<T*>(start + attr.offset);
    const T kept = member;
    attr.setValue(start, text.c_str());
    const T used = member;
    member = kept;
    return used;
}

std::string FloatText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    JsonElement number("0");
    number.setDouble(static_cast<double>(value));
    return number.toString();
}

// ---------------------------------------------------------------------------
// The walk.

// Where the fields of one record go.
struct Context {
    std::string place;   // what the message names
    std::string prefix;  // the record's keys below the place, "" or ending in "."
    std::string path;    // the record's own path from the start
};

std::string Indexed(const std::string& path, const char* key, size_t index) {
    return (path.empty() ? std::string() : path + ".") + key + "[" + std::to_string(index) + "]";
}

struct Found {
    std::string place;
    std::string key;
    const cJSON* node;
    std::string used;
};

class Walk {
public:
    explicit Walk(const RecordLists& lists) : lists(lists) {}

    // Mirrors JsonReflect::fromString: false where the reading fails.
    bool Record(const cJSON* node, bool printed, JsonReflect& schema, const Context& context) {
        if (ReadsAsNull(node, printed)) return true;
        if (!IsKind(node, cJSON_Object)) return false;
        for (const ReflectAttr& attr : attrMap().getAttrs(&schema)) {
            const cJSON* value = cJSON_GetObjectItem(node, attr.name);
            if (attr.isObject()) {
                // A member object reads the text printed from its node.
                if (ReadsAsNull(value, true)) continue;
                if (!Member(value, schema, attr, context)) return false;
            } else if (!IsJsonNull(value)) {
                Field(value, printed, schema, attr, context);
            }
        }
        return true;
    }

    std::vector<Found> found;

private:
    bool Member(const cJSON* value, JsonReflect& owner, const ReflectAttr& attr, const Context& context) {
        JsonReflect& member = *reinterpret_cast<JsonReflect*>(StartOf(owner) + attr.offset);
        if (dynamic_cast<const JsonReflectList<int>*>(&member)) return IntList(value, attr.name, context);
        if (const RecordLists::Kind* kind = lists.find(member)) return RecordList(value, *kind, attr.name, context);
        const Context inner{context.place, context.prefix + attr.name + ".",
                            context.path.empty() ? attr.name : context.path + "." + attr.name};
        return Record(value, true, member, inner);
    }

    // Mirrors JsonReflectList<DATA_TYPE>::fromString on the printed array.
    bool RecordList(const cJSON* array, const RecordLists::Kind& kind, const char* key, const Context& owner) {
        if (!IsKind(array, cJSON_Array)) return false;
        JsonReflect& schema = ElementSchema(kind);
        size_t index = 0;
        for (const cJSON* item = array->child; item; item = item->next, ++index) {
            // A null item reads as a default record; any other scalar fails.
            if (ReadsAsNull(item, true)) continue;
            const size_t mark = found.size();
            if (!Record(item, true, schema, ElementContext(item, kind, schema, key, index, owner))) {
                found.resize(mark);  // the failing record is not kept
                return false;
            }
        }
        return true;
    }

    // Mirrors JsonReflectList<int>::fromString: every element reads, through asInt.
    bool IntList(const cJSON* array, const char* key, const Context& owner) {
        if (!IsKind(array, cJSON_Array)) return false;
        size_t index = 0;
        for (const cJSON* item = array->child; item; item = item->next, ++index) {
            if (IsJsonNull(item) || IsPlainInt(item)) continue;
            const int used = ListIntOf(item);
            if (SameInt(WrittenNumber(item), used)) continue;
            found.push_back({owner.place, owner.prefix + Indexed("", key, index), item, std::to_string(used)});
        }
        return true;
    }

    void Field(const cJSON* value, bool printed, JsonReflect& record, const ReflectAttr& attr,
               const Context& context) {
        std::string used;
        if (std::strcmp(attr.type, "int") == 0) {
            if (IsPlainInt(value)) return;
            const int read = ValueRead<int32_t>(record, attr, LeafText(value, printed));
            if (SameInt(WrittenNumber(value), read)) return;
            used = std::to_string(read);
        } else if (std::strcmp(attr.type, "float") == 0) {
            if (IsPlainFloat(value)) return;
            const float read = ValueRead<float>(record, attr, LeafText(value, printed));
            if (SameFloat(WrittenNumber(value), read)) return;
            used = FloatText(read);
        } else {
            return;
        }
        found.push_back({context.place, context.prefix + attr.name, value, used});
    }

    Context ElementContext(const cJSON* item, const RecordLists::Kind& kind, JsonReflect& schema, const char* key,
                           size_t index, const Context& owner) {
        const std::string path = Indexed(owner.path, key, index);
        switch (kind.place) {
            case RecordPlace::InOwner: return {owner.place, owner.prefix + Indexed("", key, index) + ".", path};
            case RecordPlace::ByPath: return {path, "", path};
            case RecordPlace::ById: break;
        }
        const std::string id = IdRead(item, schema);
        return {id.empty() ? path : id, "", path};
    }

    // The record's "id" as the reading sets it (the item's text is printed).
    static std::string IdRead(const cJSON* item, JsonReflect& schema) {
        for (const ReflectAttr& attr : attrMap().getAttrs(&schema)) {
            if (std::strcmp(attr.name, "id") != 0 || std::strcmp(attr.type, "string") != 0) continue;
            const cJSON* value = cJSON_GetObjectItem(item, attr.name);
            return ReadsAsNull(value, true) ? std::string() : LeafText(value, true);
        }
        return std::string();
    }

    JsonReflect& ElementSchema(const RecordLists::Kind& kind) {
        std::unique_ptr<JsonReflect>& schema = elementSchemas[kind.list];
        if (!schema) schema = kind.make();
        return *schema;
    }

    const RecordLists& lists;
    std::map<std::type_index, std::unique_ptr<JsonReflect>> elementSchemas;
};

// A written value longer than this is cut: a message names it, it need not
// repeat a whole text.
constexpr size_t kWrittenShown = 64;

std::string Shown(const std::string& text) {
    if (text.size() <= kWrittenShown) return text;
    size_t cut = kWrittenShown - 3;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

// The node as printed, for a text that does not hold it.
std::string Printed(const cJSON* node) {
    if (IsKind(node, cJSON_Number) && !std::isfinite(node->valuedouble)) return node->valuedouble > 0 ? "inf" : "-inf";
    return Element(node).toString();
}

}  // namespace

NumberChanges FindNumberChanges(const RecordStart& start, JsonReflect& schema, const RecordLists& lists) {
    Walk walk(lists);
    walk.Record(start.record, start.nested, schema, Context{start.place, "", ""});

    std::vector<const Found*> kept;
    std::set<std::pair<std::string, std::string>> named;
    for (const Found& found : walk.found)
        if (named.emplace(found.place, found.key).second) kept.push_back(&found);

    std::vector<const cJSON*> nodes;
    for (const Found* found : kept) nodes.push_back(found->node);
    const std::vector<SourceSpan> spans = SourceSpans(start.text, start.tree, nodes);

    NumberChanges changes;
    for (size_t i = 0; i < kept.size(); ++i) {
        const SourceSpan& span = spans[i];
        const std::string written =
            span.found ? start.text.substr(span.begin, span.length) : Printed(kept[i]->node);
        changes.push_back({kept[i]->place, kept[i]->key, Shown(written), kept[i]->used});
    }
    return changes;
}
