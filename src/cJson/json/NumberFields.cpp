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

#include "cJson/json/JsonText.h"
#include "cJson/json/JsonSourceText.h"
#include "cJson/reflect/TextNumbers.h"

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

// The value that the record's own read gives the member from node; the
// member keeps its value again afterwards.
template <typename T>
T ValueRead(JsonReflect& record, const ReflectAttr& attr, const cJSON* node, bool printed) {
    char* start = StartOf(record);
    T& member = *reinterpret_cast<T*>(start + attr.offset);
    const T kept = member;
    jsonreflect::ReadScalarMember(attr, start, node, printed);
    const T used = member;
    member = kept;
    return used;
}

std::string FloatText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string text;
    jsontext::AppendNumber(static_cast<double>(value), jsontext::IntPartOf(value), text);
    return text;
}

// ---------------------------------------------------------------------------
// The walk.

// Where a record stands: its owner, the key (and list index) that leads to
// it, and for a record that is a place of its own the name of that place.
// The texts of a place and a key are only made for a change.
struct Context {
    const Context* owner = nullptr;  // none for the start record
    const char* key = "";
    size_t index = 0;
    bool inList = false;
    bool isPlace = false;
    std::string name;  // the place's name; empty: the place is named by its path
};

std::string Segment(const Context& context) {
    std::string segment = context.key;
    if (context.inList) segment += "[" + std::to_string(context.index) + "]";
    return segment;
}

std::string PathOf(const Context& context) {
    if (!context.owner) return std::string();
    const std::string owner = PathOf(*context.owner);
    return owner.empty() ? Segment(context) : owner + "." + Segment(context);
}

const Context& PlaceOf(const Context& context) {
    const Context* place = &context;
    while (!place->isPlace && place->owner) place = place->owner;
    return *place;
}

std::string PlaceName(const Context& context) {
    const Context& place = PlaceOf(context);
    return place.name.empty() ? PathOf(place) : place.name;
}

// The key of a field of the record at context, qualified up to its place.
std::string KeyOf(const Context& context, std::string key) {
    for (const Context* part = &context; part != &PlaceOf(context); part = part->owner)
        key = Segment(*part) + "." + key;
    return key;
}

struct Found {
    std::string place;
    std::string key;
    const cJSON* node;
    std::string used;
};

// How the walk treats one member of a record class.
struct MemberPlan {
    enum class What { Int, Float, Other, IntList, RecordList, Record };
    ReflectAttr attr;
    What what;
    const RecordLists::Kind* list;  // for a record list
    JsonReflect* member;            // for a record held by value, in the schema
};

struct RecordPlan {
    std::vector<MemberPlan> members;
    std::optional<ReflectAttr> idAttr;  // the string member "id", where there is one
};

class Walk {
public:
    explicit Walk(const RecordLists& lists) : lists(lists) {}

    // Mirrors JsonReflect::fromString: false where the reading fails.
    bool Record(const cJSON* node, bool printed, JsonReflect& schema, const Context& context) {
        if (jsonreflect::ReadsAsNull(node, printed)) return true;
        if (!IsKind(node, cJSON_Object)) return false;
        for (const MemberPlan& plan : PlanOf(schema).members) {
            const cJSON* value = cJSON_GetObjectItem(node, plan.attr.name);
            if (plan.attr.isObject()) {
                // A member object reads the text printed from its node.
                if (jsonreflect::ReadsAsNull(value, true)) continue;
                if (!Member(value, plan, context)) return false;
            } else if (!IsJsonNull(value)) {
                Field(value, printed, schema, plan, context);
            }
        }
        return true;
    }

    std::vector<Found> found;

private:
    bool Member(const cJSON* value, const MemberPlan& plan, const Context& owner) {
        if (plan.what == MemberPlan::What::IntList) return IntList(value, plan.attr.name, owner);
        if (plan.what == MemberPlan::What::RecordList) return RecordList(value, *plan.list, plan.attr.name, owner);
        Context inner;
        inner.owner = &owner;
        inner.key = plan.attr.name;
        return Record(value, true, *plan.member, inner);
    }

    // Mirrors JsonReflectList<DATA_TYPE>::fromString on the printed array.
    bool RecordList(const cJSON* array, const RecordLists::Kind& kind, const char* key, const Context& owner) {
        if (!IsKind(array, cJSON_Array)) return false;
        JsonReflect& schema = ElementSchema(kind);
        Context element;
        element.owner = &owner;
        element.key = key;
        element.inList = true;
        element.isPlace = kind.place != RecordPlace::InOwner;
        for (const cJSON* item = array->child; item; item = item->next, ++element.index) {
            // A null item reads as a default record; any other scalar fails.
            if (jsonreflect::ReadsAsNull(item, true)) continue;
            if (kind.place == RecordPlace::ById) element.name = IdRead(item, schema);
            const size_t mark = found.size();
            if (!Record(item, true, schema, element)) {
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
            const int used = jsonreflect::ListIntOf(item, true);
            if (SameInt(WrittenNumber(item), used)) continue;
            const std::string field = std::string(key) + "[" + std::to_string(index) + "]";
            found.push_back({PlaceName(owner), KeyOf(owner, field), item, std::to_string(used)});
        }
        return true;
    }

    void Field(const cJSON* value, bool printed, JsonReflect& record, const MemberPlan& plan,
               const Context& context) {
        std::string used;
        if (plan.what == MemberPlan::What::Int) {
            if (IsPlainInt(value)) return;
            const int read = ValueRead<int32_t>(record, plan.attr, value, printed);
            if (SameInt(WrittenNumber(value), read)) return;
            used = std::to_string(read);
        } else if (plan.what == MemberPlan::What::Float) {
            if (IsPlainFloat(value)) return;
            const float read = ValueRead<float>(record, plan.attr, value, printed);
            if (SameFloat(WrittenNumber(value), read)) return;
            used = FloatText(read);
        } else {
            return;
        }
        found.push_back({PlaceName(context), KeyOf(context, plan.attr.name), value, used});
    }

    // The record's "id" as the reading sets it (the item's text is printed).
    std::string IdRead(const cJSON* item, JsonReflect& schema) {
        const RecordPlan& plan = PlanOf(schema);
        if (!plan.idAttr) return std::string();
        const cJSON* value = cJSON_GetObjectItem(item, plan.idAttr->name);
        return jsonreflect::ReadsAsNull(value, true) ? std::string() : ValueRead<std::string>(schema, *plan.idAttr, value, true);
    }

    // Built once per schema record: the attribute list and what each member is.
    const RecordPlan& PlanOf(JsonReflect& schema) {
        RecordPlan& plan = plans[&schema];
        if (!plan.members.empty()) return plan;
        for (const ReflectAttr& attr : attrMap().getAttrs(&schema)) {
            MemberPlan member{attr, MemberPlan::What::Other, nullptr, nullptr};
            if (attr.isObject()) {
                JsonReflect& object = *reinterpret_cast<JsonReflect*>(StartOf(schema) + attr.offset);
                member.list = lists.find(object);
                if (dynamic_cast<const JsonReflectList<int>*>(&object)) {
                    member.what = MemberPlan::What::IntList;
                } else if (member.list) {
                    member.what = MemberPlan::What::RecordList;
                } else {
                    member.what = MemberPlan::What::Record;
                    member.member = &object;
                }
            } else if (std::strcmp(attr.type, "int") == 0) {
                member.what = MemberPlan::What::Int;
            } else if (std::strcmp(attr.type, "float") == 0) {
                member.what = MemberPlan::What::Float;
            } else if (std::strcmp(attr.type, "string") == 0 && std::strcmp(attr.name, "id") == 0) {
                plan.idAttr = attr;
            }
            plan.members.push_back(member);
        }
        return plan;
    }

    JsonReflect& ElementSchema(const RecordLists::Kind& kind) {
        std::unique_ptr<JsonReflect>& schema = elementSchemas[kind.list];
        if (!schema) schema = kind.make();
        return *schema;
    }

    const RecordLists& lists;
    std::map<std::type_index, std::unique_ptr<JsonReflect>> elementSchemas;
    std::map<const JsonReflect*, RecordPlan> plans;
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
    std::string text;
    jsontext::AppendNode(node, text);
    return text;
}

}  // namespace

NumberChanges FindNumberChanges(const RecordStart& start, JsonReflect& schema, const RecordLists& lists) {
    Walk walk(lists);
    Context top;
    top.isPlace = true;
    top.name = start.place;
    walk.Record(start.record, start.nested, schema, top);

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
