// What the reading of a text does to its values, found by the reader itself:
// an observer of the reflection reader (ReadObserver.h) notes each value that
// the reading turns into another number, and, for a full check, the keys,
// kinds and shapes that it accepts, drops or stops at.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cJson/json/ReadObserver.h"

struct NumberChange {
    std::string place;    // the module id, or the place of another record ("list_topo[0]", "modules[3]")
    std::string key;      // the key below that place ("list_port_tx[0].list_next_port[1].id")
    std::string written;  // the value as written: its JSON text, cut when long
    std::string used;     // the value the field holds: an int in decimal, a float by the JSON number rule
    std::string pointer;  // where the value stands in the text, as a JSON Pointer
    // The id of the nearest enclosing record that is named by its id (a
    // module), where there is one.
    std::optional<std::string> ownerId;
    // A finite fraction where an integer belongs, read as its integer part:
    // the one change that keeps the number's whole part.
    bool fraction = false;
};
using NumberChanges = std::vector<NumberChange>;

// What a check of a document finds besides the number changes: what the
// reading accepts or drops without a word, and where it stops.
struct FieldNote {
    enum class What {
        UnknownKey,   // no member has the key; detail: the nearest member key, or empty
        KeyCase,      // the key names a member in another letter case; detail: the member's key
        RepeatedKey,  // an earlier key of the object names the same member, this value is ignored; detail: the member's key
        OtherKind,    // a value of another kind that reads as the same value; detail: the value used
        Dropped,      // a value that reads as nothing (an object or array for a text); detail: the value used
        Shape,        // a value of a kind that makes the reading fail: it stops here
        CutText,      // a text that holds a zero character, where the reading ends it; detail: the text used
    };
    What what;
    std::string pointer;  // the key's value, as a JSON Pointer
    std::optional<std::string> ownerId;  // as in NumberChange
    std::string key;      // the key as written (empty for a list item)
    std::string written;  // the value as written, cut when long
    std::string detail;
    const char* expected = "";  // what belongs there: "an integer", "a number", "a text", "a list", "a record"
};

struct FieldCheck {
    NumberChanges changes;
    std::vector<FieldNote> notes;
};

// How the findings inside a record or list member are named, by the
// member's key; a member that no rule names is part of its owner's place.
enum class RecordPlace {
    Named,  // the member record is a place of the member's key ("contents")
    ByPath,  // each record of the list by its own path ("list_topo[0]")
    ById,    // each record of the list by its string member "id"; by its path when that reads empty
};
struct PlaceRule {
    const char* key;
    RecordPlace place;
};

// How much the observer notes.
enum class CheckDepth {
    kNumberChanges,  // the number changes of the records that the reading keeps (a library call's warnings)
    kEverything,     // and every note, also in records that the reading drops (validate)
};

// One reference token of a JSON Pointer: "~" written "~0" and "/" written "~1".
std::string PointerToken(const std::string& key);

// Watches one read of a text from the top of its tree. A change is noted
// once per place and key, and a record whose read fails takes its changes
// with it. A "$schema" key of the top record is no unknown key: documents
// may name their schema there.
class FieldObserver final : public ReadObserver {
public:
    // topPlace names the fields of the top record itself.
    FieldObserver(std::string topPlace, std::vector<PlaceRule> rules, CheckDepth depth);
    FieldObserver(const FieldObserver&) = delete;
    FieldObserver& operator=(const FieldObserver&) = delete;

    // What the read found, each value quoted as text (the text the tree was
    // parsed from) writes it.
    FieldCheck Finish(const std::string& text, const cJSON* tree);
    bool NotesAll() const { return withNotes; }
    // Also note each text value that holds an escaped zero character (the
    // text read ends before it). For a check of a text that holds "\u0000".
    void NoteCutTexts() { cutTexts = withNotes; }

    void Record(const cJSON* node, const ReflectAttrs& attrs) override;
    void Scalar(const ReflectAttr& attr, const char* start, const cJSON* value, bool nested) override;
    void NullMember(const ReflectAttr& attr, const cJSON* value) override;
    void EnterMember(const ReflectAttr& attr, const cJSON* value) override;
    void LeaveMember() override;
    void EnterItem(size_t index, const cJSON* item) override;
    void LeaveItem(bool kept) override;
    void DefaultItem(const cJSON* item) override;
    void IntItem(size_t index, const cJSON* item, int used) override;
    void Fails(const cJSON* node, ReadShape expected) override;

private:
    // Where the reading stands: one frame per member and list item entered.
    struct Frame {
        const char* key = "";      // the member's key (of the list, for an item)
        const char* written = "";  // the key as the text spells it
        size_t index = 0;
        bool inList = false;
        bool isPlace = false;
        const char* name = nullptr;      // a place with a name of its own
        const cJSON* namedBy = nullptr;  // the item, for a place named by its "id"
        bool itemsArePlaces = false;     // for a list: its items are places
        bool itemsById = false;          // and named by their "id"
        size_t changesMark = 0;          // the changes noted before the item
    };
    struct Found {
        NumberChange change;
        const cJSON* node;  // the value, for its text as written
    };
    struct NoteFound {
        FieldNote note;
        const cJSON* node;
        bool ifCut = false;  // kept only when the text as written holds an escaped zero
    };

    size_t Current() const { return frames.size() - 1; }
    std::string Segment(const Frame& frame) const;
    size_t PlaceOf(size_t frame) const;
    std::string PathOf(size_t frame) const;
    std::string PlaceName(size_t frame) const;
    std::optional<std::string> OwnerIdOf(size_t frame) const;
    std::string KeyOf(size_t frame, const std::string& key) const;
    std::string PointerOf(size_t frame) const;
    std::string PointerOf(size_t frame, const cJSON* value) const;
    void Change(const cJSON* node, size_t frame, std::string key, std::string used, std::string pointer,
                bool fraction);
    void Note(FieldNote::What what, const cJSON* node, const char* expected, std::string detail,
              std::string pointer, const char* key);
    void KeyNotes(const cJSON* node, const ReflectAttrs& attrs);
    bool ReadsMemberFrom(const cJSON* node, const char* member, const cJSON* child, bool asWritten);
    void TextNote(const cJSON* value, const std::string& read);
    void OtherKind(const cJSON* value, const ReflectAttr& attr, std::string used);

    const std::string topPlace;
    const std::vector<PlaceRule> rules;
    const bool withNotes;
    bool cutTexts = false;
    std::vector<Frame> frames;
    std::vector<Found> found;
    std::vector<NoteFound> notes;  // kept also for records that the reading drops
    std::vector<const char*> membersNamed;  // by the keys of the record KeyNotes is at, so far
};
