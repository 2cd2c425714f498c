#include "checks/FieldCheck.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include <cjson/cJSON.h>

#include "cJson/json/JsonReflectList.h"
#include "cJson/json/JsonSchema.h"
#include "cJson/json/JsonSourceText.h"
#include "cJson/json/JsonText.h"
#include "cJson/reflect/TextNumbers.h"

namespace {

// ---------------------------------------------------------------------------
// The value as written and the value used.

bool IsKind(const cJSON* node, int kind) { return node && (node->type & 0xFF) == kind; }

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

std::string FloatText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string text;
    jsontext::AppendNumber(static_cast<double>(value), jsontext::IntPartOf(value), text);
    return text;
}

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

// The keys of a record's members, each once.
std::vector<const char*> MemberKeys(const ReflectAttrs& attrs) {
    std::vector<const char*> keys;
    for (const ReflectAttr& attr : attrs)
        if (!attr.sharesKey) keys.push_back(attr.name);
    return keys;
}

// The member key that a written key names in any letter case (the first of
// the record's members), or null.
const char* MemberKeyOf(const ReflectAttrs& attrs, const char* key) {
    // Keys equal in any letter case start with bytes equal but for the
    // letter-case bit: a cheap test that passes by most members unread.
    const auto start = [](const char* text) { return static_cast<unsigned char>(*text) | 0x20u; };
    for (const ReflectAttr& attr : attrs)
        if (!attr.sharesKey && start(attr.name) == start(key) && KeysEqualIgnoringCase(attr.name, key))
            return attr.name;
    return nullptr;
}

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

bool Is(const char* type, const char* name) { return std::strcmp(type, name) == 0; }

template <typename T>
const T& MemberOf(const char* start, const ReflectAttr& attr) {
    return *reinterpret_cast<const T*>(start + attr.offset);
}

const char* Expected(const ReflectAttr& attr) {
    if (Is(attr.type, "int")) return "an integer";
    if (Is(attr.type, "float")) return "a number";
    return "a text";
}

const char* Expected(ReadShape shape) { return shape == ReadShape::kList ? "a list" : "a record"; }

// The key of an object member as the text spells it.
const char* WrittenKey(const cJSON* value) { return value->string ? value->string : ""; }

}  // namespace

std::string PointerToken(const std::string& key) {
    std::string token;
    for (const char c : key) {
        if (c == '~') token += "~0";
        else if (c == '/') token += "~1";
        else token += c;
    }
    return token;
}

// ---------------------------------------------------------------------------
// Where the reading stands.

FieldObserver::FieldObserver(std::string topPlace, std::vector<PlaceRule> rules, CheckDepth depth)
    : topPlace(std::move(topPlace)), rules(std::move(rules)), withNotes(depth == CheckDepth::kEverything) {
    Frame top;
    top.isPlace = true;
    top.name = this->topPlace.c_str();
    frames.push_back(top);
}

std::string FieldObserver::Segment(const Frame& frame) const {
    std::string segment = frame.key;
    if (frame.inList) segment += "[" + std::to_string(frame.index) + "]";
    return segment;
}

size_t FieldObserver::PlaceOf(size_t frame) const {
    while (frame > 0 && !frames[frame].isPlace) --frame;
    return frame;
}

// The path of a frame from the nearest place with a name of its own.
std::string FieldObserver::PathOf(size_t frame) const {
    if (frame == 0 || frames[frame].name) return std::string();
    const std::string owner = PathOf(frame - 1);
    return owner.empty() ? Segment(frames[frame]) : owner + "." + Segment(frames[frame]);
}

namespace {
// The "id" of a record item as its reading sets it (the item's text is printed).
std::string IdOf(const cJSON* item) { return jsonreflect::TextRead(jsontext::Member(item, "id"), true); }
}  // namespace

std::string FieldObserver::PlaceName(size_t frame) const {
    const Frame& place = frames[PlaceOf(frame)];
    if (place.name) return place.name;
    const std::string id = place.namedBy ? IdOf(place.namedBy) : std::string();
    return id.empty() ? PathOf(PlaceOf(frame)) : id;
}

std::optional<std::string> FieldObserver::OwnerIdOf(size_t frame) const {
    const Frame& place = frames[PlaceOf(frame)];
    if (!place.namedBy) return std::nullopt;
    return IdOf(place.namedBy);
}

// The key of a field of the record at frame, qualified up to its place.
std::string FieldObserver::KeyOf(size_t frame, const std::string& key) const {
    std::string qualified = key;
    for (size_t part = frame; part != PlaceOf(frame); --part) qualified = Segment(frames[part]) + "." + qualified;
    return qualified;
}

std::string FieldObserver::PointerOf(size_t frame) const {
    std::string pointer;
    for (size_t i = 1; i <= frame; ++i) {
        pointer += "/" + PointerToken(frames[i].written);
        if (frames[i].inList) pointer += "/" + std::to_string(frames[i].index);
    }
    return pointer;
}

std::string FieldObserver::PointerOf(size_t frame, const cJSON* value) const {
    return PointerOf(frame) + "/" + PointerToken(WrittenKey(value));
}

void FieldObserver::Change(const cJSON* node, size_t frame, std::string key, std::string used,
                           std::string pointer, bool fraction) {
    found.push_back({NumberChange{PlaceName(frame), KeyOf(frame, key), "", std::move(used), std::move(pointer),
                                  OwnerIdOf(frame), fraction},
                     node});
}

void FieldObserver::Note(FieldNote::What what, const cJSON* node, const char* expected, std::string detail,
                         std::string pointer, const char* key) {
    FieldNote note{what, std::move(pointer), OwnerIdOf(Current()), key, "", std::move(detail), expected};
    notes.push_back({std::move(note), node});
}

// ---------------------------------------------------------------------------
// What the reader reports.

void FieldObserver::Record(const cJSON* node, const ReflectAttrs& attrs) {
    if (withNotes) KeyNotes(node, attrs);
}

// Keys that name no member, or name one in another case or once more.
// Runs for every record read: nothing is allocated for a key that names its
// member as written.
void FieldObserver::KeyNotes(const cJSON* node, const ReflectAttrs& attrs) {
    membersNamed.clear();
    for (const cJSON* child = node->child; child; child = child->next) {
        const char* key = WrittenKey(child);
        const char* member = MemberKeyOf(attrs, key);
        // The pointer is spelt only for a note: most keys need none.
        if (!member) {
            if (Current() == 0 && std::strcmp(key, jsonschema::kSchemaKey) == 0) continue;
            Note(FieldNote::What::UnknownKey, child, "", NearestKey(key, MemberKeys(attrs)), PointerOf(Current(), child),
                 key);
            continue;
        }
        const bool asWritten = std::strcmp(member, key) == 0;
        if (!ReadsMemberFrom(node, member, child, asWritten)) {
            Note(FieldNote::What::RepeatedKey, child, "", member, PointerOf(Current(), child), key);
        } else if (!asWritten) {
            Note(FieldNote::What::KeyCase, child, "", member, PointerOf(Current(), child), key);
        }
    }
}

// Whether the reading takes member's value from child, whose key names it
// (spelt as the member when asWritten): the first key of the record that
// names the member as the reading matches keys. A key spelt as its member
// that no earlier key named is that one: a key the reading matches to the
// member also names it in any letter case. Only other keys need the record
// searched.
bool FieldObserver::ReadsMemberFrom(const cJSON* node, const char* member, const cJSON* child, bool asWritten) {
    const bool namedBefore = std::find(membersNamed.begin(), membersNamed.end(), member) != membersNamed.end();
    if (!namedBefore) membersNamed.push_back(member);
    if (!namedBefore && asWritten) return true;
    return jsontext::Member(node, member) == child;
}

void FieldObserver::Scalar(const ReflectAttr& attr, const char* start, const cJSON* value, bool) {
    if (IsKind(value, cJSON_NULL)) {
        if (withNotes)
            Note(FieldNote::What::OtherKind, value, Expected(attr), "the default", PointerOf(Current(), value),
                 WrittenKey(value));
        return;
    }
    std::string used;
    bool fraction = false;
    if (Is(attr.type, "int")) {
        if (IsPlainInt(value)) return;
        const int read = MemberOf<int32_t>(start, attr);
        if (SameInt(WrittenNumber(value), read)) return OtherKind(value, attr, std::to_string(read));
        used = std::to_string(read);
        fraction = IsFraction(WrittenNumber(value), read);
    } else if (Is(attr.type, "float")) {
        if (IsPlainFloat(value)) return;
        const float read = MemberOf<float>(start, attr);
        if (SameFloat(WrittenNumber(value), read)) return OtherKind(value, attr, FloatText(read));
        used = FloatText(read);
    } else if (Is(attr.type, "string")) {
        if (withNotes && !IsKind(value, cJSON_String)) TextNote(value, MemberOf<std::string>(start, attr));
        if (cutTexts && IsKind(value, cJSON_String)) {
            Note(FieldNote::What::CutText, value, "a text", "\"" + MemberOf<std::string>(start, attr) + "\"",
                 PointerOf(Current(), value), WrittenKey(value));
            notes.back().ifCut = true;
        }
        return;
    } else {
        return;
    }
    Change(value, Current(), attr.name, std::move(used), PointerOf(Current(), value), fraction);
}

// A value that reads as the same number, written as another kind.
void FieldObserver::OtherKind(const cJSON* value, const ReflectAttr& attr, std::string used) {
    if (withNotes && !IsKind(value, cJSON_Number))
        Note(FieldNote::What::OtherKind, value, Expected(attr), std::move(used), PointerOf(Current(), value),
             WrittenKey(value));
}

// A text member given a number or bool reads its text; an object or an
// array reads as nothing.
void FieldObserver::TextNote(const cJSON* value, const std::string& read) {
    const bool dropped = IsKind(value, cJSON_Object) || IsKind(value, cJSON_Array);
    Note(dropped ? FieldNote::What::Dropped : FieldNote::What::OtherKind, value, "a text", "\"" + read + "\"",
         PointerOf(Current(), value), WrittenKey(value));
}

// A number without JSON form where a list or a record belongs reads as null:
// the member keeps nothing of what was written.
void FieldObserver::NullMember(const ReflectAttr& attr, const cJSON* value) {
    if (IsKind(value, cJSON_Number)) Change(value, Current(), attr.name, "null", PointerOf(Current(), value), false);
}

void FieldObserver::EnterMember(const ReflectAttr& attr, const cJSON* value) {
    Frame frame;
    frame.key = attr.name;
    frame.written = WrittenKey(value);
    for (const PlaceRule& rule : rules) {
        if (std::strcmp(rule.key, attr.name) != 0) continue;
        if (rule.place == RecordPlace::Named) {
            frame.isPlace = true;
            frame.name = rule.key;
        } else {
            frame.itemsArePlaces = true;
            frame.itemsById = rule.place == RecordPlace::ById;
        }
        break;
    }
    frames.push_back(frame);
}

void FieldObserver::LeaveMember() { frames.pop_back(); }

void FieldObserver::EnterItem(size_t index, const cJSON* item) {
    Frame& list = frames.back();
    list.inList = true;
    list.index = index;
    list.isPlace = list.itemsArePlaces;
    // Only a record is named by its id.
    list.namedBy = list.itemsById && IsKind(item, cJSON_Object) ? item : nullptr;
    list.changesMark = found.size();
}

void FieldObserver::LeaveItem(bool kept) {
    Frame& list = frames.back();
    if (!kept) found.resize(list.changesMark);  // the failing record is not kept, nor are its changes
    list.inList = false;
    list.isPlace = false;
    list.namedBy = nullptr;
}

// A null item reads as a default record.
void FieldObserver::DefaultItem(const cJSON* item) {
    if (withNotes)
        Note(FieldNote::What::OtherKind, item, "a record", "a record of default values", PointerOf(Current()), "");
}

// Every item of a list of ints reads, through its int part or its text.
void FieldObserver::IntItem(size_t index, const cJSON* item, int used) {
    if (IsPlainInt(item)) return;
    const std::string pointer = PointerOf(Current()) + "/" + std::to_string(index);
    if (IsKind(item, cJSON_NULL) || SameInt(WrittenNumber(item), used)) {
        if (withNotes && !IsKind(item, cJSON_Number))
            Note(FieldNote::What::OtherKind, item, "an integer", std::to_string(used), pointer, "");
        return;
    }
    const std::string field = std::string(frames.back().key) + "[" + std::to_string(index) + "]";
    Change(item, Current() - 1, field, std::to_string(used), pointer, IsFraction(WrittenNumber(item), used));
}

// The reading fails at node, which is not what belongs there.
void FieldObserver::Fails(const cJSON* node, ReadShape expected) {
    const Frame& at = frames.back();
    if (withNotes) Note(FieldNote::What::Shape, node, Expected(expected), "", PointerOf(Current()), at.inList ? "" : at.written);
}

// ---------------------------------------------------------------------------
// The findings, quoted as written.

FieldCheck FieldObserver::Finish(const std::string& text, const cJSON* tree) {
    std::vector<const Found*> kept;
    std::set<std::pair<std::string, std::string>> named;
    for (const Found& change : found)
        if (named.emplace(change.change.place, change.change.key).second) kept.push_back(&change);

    std::vector<const cJSON*> nodes;
    for (const Found* change : kept) nodes.push_back(change->node);
    for (const NoteFound& note : notes) nodes.push_back(note.node);
    const std::vector<SourceSpan> spans = SourceSpans(text, tree, nodes);
    auto writtenAt = [&](size_t i) {
        const SourceSpan& span = spans[i];
        return Shown(span.found ? text.substr(span.begin, span.length) : Printed(nodes[i]));
    };
    auto isCut = [&](size_t i) {
        const SourceSpan& span = spans[i];
        return span.found && HoldsZeroEscape(text.substr(span.begin, span.length));
    };

    FieldCheck check;
    for (size_t i = 0; i < kept.size(); ++i) {
        check.changes.push_back(kept[i]->change);
        check.changes.back().written = writtenAt(i);
    }
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].ifCut && !isCut(kept.size() + i)) continue;
        check.notes.push_back(std::move(notes[i].note));
        check.notes.back().written = writtenAt(kept.size() + i);
    }
    found.clear();
    notes.clear();
    return check;
}
