#include "cJson/json/NumberFields.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <cjson/cJSON.h>

#include "cJson/json/JsonSchema.h"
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
    const char* written = "";  // the key as the text spells it
    size_t index = 0;
    bool inList = false;
    bool isPlace = false;
    bool byId = false;  // a place named by its id (which may read empty)
    std::string name;  // the place's name; empty: the place is named by its path
    const std::string* pointer = nullptr;  // for the start record: its JSON Pointer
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

std::string PointerOf(const Context& context) {
    if (!context.owner) return context.pointer ? *context.pointer : std::string();
    std::string pointer = PointerOf(*context.owner) + "/" + PointerToken(context.written);
    if (context.inList) pointer += "/" + std::to_string(context.index);
    return pointer;
}

std::optional<std::string> OwnerIdOf(const Context& context) {
    const Context& place = PlaceOf(context);
    if (!place.byId) return std::nullopt;
    return place.name;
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
    std::string pointer;
    std::optional<std::string> ownerId;
    bool fraction = false;
};

struct NoteFound {
    FieldNote note;
    const cJSON* node;  // the value, for its text as written
};

// A finite number with a fractional part, as written (a number, or a text
// holding one), that an int member reads as its integer part.
bool IsFraction(std::optional<double> written, int used) {
    return written && std::isfinite(*written) && *written != std::floor(*written) &&
           std::trunc(*written) == static_cast<double>(used);
}

// Edit distance of two keys ignoring ASCII letter case.
size_t KeyDistance(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t substitution = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The member key nearest to an unknown key, when it is near enough to be
// what was meant: at most a third of its length away (at least one edit).
std::string NearestKey(const std::string& key, const std::vector<const char*>& keys) {
    std::string nearest;
    size_t best = SIZE_MAX;
    for (const char* candidate : keys) {
        const std::string known(candidate);
        const size_t distance = KeyDistance(key, known);
        if (distance < best && distance <= std::max<size_t>(1, known.size() / 3) && distance < known.size()) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

// How the walk treats one member of a record class.
struct MemberPlan {
    enum class What { Int, Float, Other, IntList, RecordList, Record };
    ReflectAttr attr;
    What what;
    const RecordLists::Kind* list;  // for a record list
    JsonReflect* member;            // for a record held by value, in the schema
    bool isString = false;
};

struct RecordPlan {
    std::vector<MemberPlan> members;
    std::vector<const char*> keys;  // the member keys, for suggestions
    std::optional<ReflectAttr> idAttr;  // the string member "id", where there is one
};

class Walk {
public:
    Walk(const RecordLists& lists, bool withNotes) : lists(lists), withNotes(withNotes) {}

    // Mirrors JsonReflect::fromString: false where the reading fails.
    bool Record(const cJSON* node, bool printed, JsonReflect& schema, const Context& context) {
        if (jsonreflect::ReadsAsNull(node, printed)) return true;
        if (!IsKind(node, cJSON_Object)) return Fails(node, "a record", context);
        if (withNotes) KeyNotes(node, PlanOf(schema), context);
        for (const MemberPlan& plan : PlanOf(schema).members) {
            const cJSON* value = cJSON_GetObjectItem(node, plan.attr.name);
            if (plan.attr.isObject()) {
                // A member object reads the text printed from its node.
                if (jsonreflect::ReadsAsNull(value, true)) continue;
                if (!Member(value, plan, context)) return false;
            } else if (!IsJsonNull(value)) {
                Field(value, printed, schema, plan, context);
            } else if (value && withNotes) {
                Note(FieldNote::What::OtherKind, value, Expected(plan), "the default", Inner(context, value));
            }
        }
        return true;
    }

    std::vector<Found> found;
    std::vector<NoteFound> notes;  // kept also for records that the reading drops

private:
    // The context of a member's value: the owner's, one key further. Places
    // and keys are named by the member's key, pointers by the key as written.
    static Context Inner(const Context& owner, const cJSON* value, const char* memberKey = nullptr) {
        Context inner;
        inner.owner = &owner;
        inner.written = value->string ? value->string : "";
        inner.key = memberKey ? memberKey : inner.written;
        return inner;
    }

    void Note(FieldNote::What what, const cJSON* node, const char* expected, std::string detail,
              const Context& at) {
        FieldNote note{what, PointerOf(at), OwnerIdOf(at), at.inList ? "" : at.written, "", std::move(detail), expected};
        notes.push_back({std::move(note), node});
    }

    // The reading fails at node, which is not what belongs there.
    bool Fails(const cJSON* node, const char* expected, const Context& at) {
        if (withNotes) Note(FieldNote::What::Shape, node, expected, "", at);
        return false;
    }

    // Keys that name no member, or name one in another case or once more.
    void KeyNotes(const cJSON* node, const RecordPlan& plan, const Context& context) {
        for (const cJSON* child = node->child; child; child = child->next) {
            const char* key = child->string ? child->string : "";
            const Context at = Inner(context, child);
            const ReflectAttr* member = nullptr;
            for (const MemberPlan& candidate : plan.members)
                if (!candidate.attr.sharesKey && KeysEqualIgnoringCase(candidate.attr.name, key)) {
                    member = &candidate.attr;
                    break;
                }
            if (!member) {
                if (!context.owner && std::strcmp(key, jsonschema::kSchemaKey) == 0) continue;
                Note(FieldNote::What::UnknownKey, child, "", NearestKey(key, plan.keys), at);
            } else if (cJSON_GetObjectItem(node, member->name) != child) {
                Note(FieldNote::What::RepeatedKey, child, "", member->name, at);
            } else if (std::strcmp(member->name, key) != 0) {
                Note(FieldNote::What::KeyCase, child, "", member->name, at);
            }
        }
    }

    static const char* Expected(const MemberPlan& plan) {
        switch (plan.what) {
            case MemberPlan::What::Int: return "an integer";
            case MemberPlan::What::Float: return "a number";
            case MemberPlan::What::IntList:
            case MemberPlan::What::RecordList: return "a list";
            case MemberPlan::What::Record: return "a record";
            default: return "a text";
        }
    }

    bool Member(const cJSON* value, const MemberPlan& plan, const Context& owner) {
        const Context inner = Inner(owner, value, plan.attr.name);
        if (plan.what == MemberPlan::What::IntList) return IntList(value, inner);
        if (plan.what == MemberPlan::What::RecordList) return RecordList(value, *plan.list, inner);
        return Record(value, true, *plan.member, inner);
    }

    // Mirrors JsonReflectList<DATA_TYPE>::fromString on the printed array.
    bool RecordList(const cJSON* array, const RecordLists::Kind& kind, const Context& list) {
        if (!IsKind(array, cJSON_Array)) return Fails(array, "a list", list);
        JsonReflect& schema = ElementSchema(kind);
        Context element = list;
        element.inList = true;
        element.isPlace = kind.place != RecordPlace::InOwner;
        for (const cJSON* item = array->child; item; item = item->next, ++element.index) {
            // Only a record is named by its id.
            element.byId = kind.place == RecordPlace::ById && IsKind(item, cJSON_Object);
            element.name = element.byId ? IdRead(item, schema) : std::string();
            // A null item reads as a default record; any other scalar fails.
            if (jsonreflect::ReadsAsNull(item, true)) {
                if (withNotes) Note(FieldNote::What::OtherKind, item, "a record", "a record of default values", element);
                continue;
            }
            const size_t mark = found.size();
            if (!Record(item, true, schema, element)) {
                found.resize(mark);  // the failing record is not kept
                return false;
            }
        }
        return true;
    }

    // Mirrors JsonReflectList<int>::fromString: every element reads, through asInt.
    bool IntList(const cJSON* array, const Context& list) {
        if (!IsKind(array, cJSON_Array)) return Fails(array, "a list", list);
        Context element = list;
        element.inList = true;
        for (const cJSON* item = array->child; item; item = item->next, ++element.index) {
            if (IsPlainInt(item)) continue;
            const int used = jsonreflect::ListIntOf(item, true);
            if (IsJsonNull(item) || SameInt(WrittenNumber(item), used)) {
                if (withNotes && !IsKind(item, cJSON_Number))
                    Note(FieldNote::What::OtherKind, item, "an integer", std::to_string(used), element);
                continue;
            }
            const std::string field = std::string(list.key) + "[" + std::to_string(element.index) + "]";
            found.push_back({PlaceName(*list.owner), KeyOf(*list.owner, field), item,
                             std::to_string(used), PointerOf(element), OwnerIdOf(element),
                             IsFraction(WrittenNumber(item), used)});
        }
        return true;
    }

    void Field(const cJSON* value, bool printed, JsonReflect& record, const MemberPlan& plan,
               const Context& context) {
        std::string used;
        bool fraction = false;
        if (plan.what == MemberPlan::What::Int) {
            if (IsPlainInt(value)) return;
            const int read = ValueRead<int32_t>(record, plan.attr, value, printed);
            if (SameInt(WrittenNumber(value), read)) return OtherKind(value, plan, std::to_string(read), context);
            used = std::to_string(read);
            fraction = IsFraction(WrittenNumber(value), read);
        } else if (plan.what == MemberPlan::What::Float) {
            if (IsPlainFloat(value)) return;
            const float read = ValueRead<float>(record, plan.attr, value, printed);
            if (SameFloat(WrittenNumber(value), read)) return OtherKind(value, plan, FloatText(read), context);
            used = FloatText(read);
        } else {
            if (withNotes && plan.isString && !IsKind(value, cJSON_String)) TextNote(value, record, plan, printed, context);
            return;
        }
        const Context at = Inner(context, value);
        found.push_back({PlaceName(context), KeyOf(context, plan.attr.name), value, used, PointerOf(at),
                         OwnerIdOf(context), fraction});
    }

    // A value that reads as the same number, written as another kind.
    void OtherKind(const cJSON* value, const MemberPlan& plan, std::string used, const Context& context) {
        if (withNotes && !IsKind(value, cJSON_Number))
            Note(FieldNote::What::OtherKind, value, Expected(plan), std::move(used), Inner(context, value));
    }

    // A text member given a number or bool reads its text; an object or an
    // array reads as nothing.
    void TextNote(const cJSON* value, JsonReflect& record, const MemberPlan& plan, bool printed,
                  const Context& context) {
        const std::string read = ValueRead<std::string>(record, plan.attr, value, printed);
        const bool dropped = IsKind(value, cJSON_Object) || IsKind(value, cJSON_Array);
        Note(dropped ? FieldNote::What::Dropped : FieldNote::What::OtherKind, value, "a text",
             "\"" + read + "\"", Inner(context, value));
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
            } else if (std::strcmp(attr.type, "string") == 0) {
                member.isString = true;
                if (std::strcmp(attr.name, "id") == 0) plan.idAttr = attr;
            }
            if (!attr.sharesKey) plan.keys.push_back(attr.name);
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
    const bool withNotes;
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

namespace {

FieldCheck RunCheck(const RecordStart& start, JsonReflect& schema, const RecordLists& lists, bool withNotes) {
    Walk walk(lists, withNotes);
    Context top;
    top.isPlace = true;
    top.name = start.place;
    top.pointer = &start.pointer;
    walk.Record(start.record, start.nested, schema, top);

    std::vector<const Found*> kept;
    std::set<std::pair<std::string, std::string>> named;
    for (const Found& found : walk.found)
        if (named.emplace(found.place, found.key).second) kept.push_back(&found);

    std::vector<const cJSON*> nodes;
    for (const Found* found : kept) nodes.push_back(found->node);
    for (const NoteFound& note : walk.notes) nodes.push_back(note.node);
    const std::vector<SourceSpan> spans = SourceSpans(start.text, start.tree, nodes);
    auto writtenAt = [&](size_t i) {
        const SourceSpan& span = spans[i];
        return Shown(span.found ? start.text.substr(span.begin, span.length) : Printed(nodes[i]));
    };

    FieldCheck check;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Found& found = *kept[i];
        check.changes.push_back(
            {found.place, found.key, writtenAt(i), found.used, found.pointer, found.ownerId, found.fraction});
    }
    for (size_t i = 0; i < walk.notes.size(); ++i) {
        check.notes.push_back(std::move(walk.notes[i].note));
        check.notes.back().written = writtenAt(kept.size() + i);
    }
    return check;
}

}  // namespace

NumberChanges FindNumberChanges(const RecordStart& start, JsonReflect& schema, const RecordLists& lists) {
    return RunCheck(start, schema, lists, false).changes;
}

FieldCheck CheckFields(const RecordStart& start, JsonReflect& schema, const RecordLists& lists) {
    return RunCheck(start, schema, lists, true);
}

std::string PointerToken(const std::string& key) {
    std::string token;
    for (const char c : key) {
        if (c == '~') token += "~0";
        else if (c == '/') token += "~1";
        else token += c;
    }
    return token;
}
