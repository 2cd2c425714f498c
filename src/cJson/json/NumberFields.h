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
};
using NumberChanges = std::vector<NumberChange>;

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
};

// The changed number fields of the record at start and of every record below
// it that the reading keeps (a record whose read fails is dropped, and its
// changes with it), in reading order, once per place and key. schema is a
// record of the class that the node reads into; its fields serve as scratch
// while the walk runs and hold their values again when it returns.
NumberChanges FindNumberChanges(const RecordStart& start, JsonReflect& schema, const RecordLists& lists);
