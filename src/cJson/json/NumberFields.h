// Number fields whose value as written the reading turns into another number:
// a number beyond the range of a double, a fraction where an integer belongs,
// a text or bool that does not read as the same number, an object or array.
// The walk follows a parsed document the way the reading of reflected records
// goes (the attribute lists give keys and types, the same key matching, the
// same records dropped on a failed read) and derives each value used with the
// reading's own leaf conversion, so that what it reports is what the records
// hold after reading.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "cJson/json/JsonReflect.h"
#include "cJson/json/JsonReflectList.h"

struct cJSON;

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

// How the fields of a list's records are named.
enum class RecordPlace {
    InOwner,  // by the place of the enclosing record, the key qualified by the list ("list_port_rx[1].bid")
    ByPath,   // by the record's own path ("list_topo[0]")
    ById,     // by the record's string member "id"; by its path when that reads empty
};

// The record class of each list member: the attribute lists name a list only
// as an "object". Lists of ints need no entry.
class RecordLists {
public:
    struct Kind {
        std::type_index list;
        RecordPlace place;
        std::function<std::unique_ptr<JsonReflect>()> make;
    };

    template <typename Record>
    RecordLists& add(RecordPlace place) {
        kinds.push_back(
            {typeid(JsonReflectList<Record>), place, [] { return std::unique_ptr<JsonReflect>(new Record()); }});
        return *this;
    }
    // The kind of a list member, null for a member that is no listed record list.
    const Kind* find(const JsonReflect& member) const;

private:
    std::vector<Kind> kinds;
};

// Where a walk starts: the node of one record in the tree parsed from text.
struct RecordStart {
    const std::string& text;  // the text the tree was parsed from: values are quoted as written there
    const cJSON* tree;        // the whole tree
    const cJSON* record;      // the record's node
    std::string place;        // names the fields of the record itself
    bool nested;              // the record reads the text that its parent printed, not the text itself
    std::string pointer = std::string();  // the record's node as a JSON Pointer ("" for the whole text)
};

// One reference token of a JSON Pointer: "~" written "~0" and "/" written "~1".
std::string PointerToken(const std::string& key);

// The changed number fields of the record at start and of every record below
// it that the reading keeps (a record whose read fails is dropped, and its
// changes with it), in reading order, once per place and key. schema is a
// record of the class that the node reads into; its fields serve as scratch
// while the walk runs and hold their values again when it returns.
NumberChanges FindNumberChanges(const RecordStart& start, JsonReflect& schema, const RecordLists& lists);

// The number changes as above, and the notes of every record that the walk
// meets, kept or not: the keys, the kinds, and the place where the reading
// stops. A "$schema" key of the start record is no unknown key: documents
// may name their schema there.
FieldCheck CheckFields(const RecordStart& start, JsonReflect& schema, const RecordLists& lists);
