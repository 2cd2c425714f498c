// Base of every record read from and written to JSON. Conversion is generic:
// it walks the attribute list that the registry holds for the object's class
// and converts member by member. A text is parsed once and the whole tree
// read in one walk; a record is printed in one pass. Every value comes out as
// if each level had printed its members and parsed them again: below the top
// level a number reads as its printed text reads back, once (reading that
// text back and printing it again changes nothing more).
#pragma once

#include <memory>
#include <string>

#include "cJson/reflect/Object.h"
#include "cJson/reflect/ReflectAttrMap.h"

struct cJSON;
class ReadObserver;

class JsonReflect : public Object {
public:
    // JSON text of the object; "" when nothing was written.
    std::string toString() const override;
    // Reads the object from JSON text; true also when there was nothing to read.
    virtual bool fromString(const std::string& text);
    // Copies values from another reflected object.
    virtual bool copyFrom(const JsonReflect& other);

    // Reads the object from a node of a parsed tree (null: nothing to read).
    // `nested`: the node lies below the top level of the parsed text. The
    // observer, when given, is told of every value read (ReadObserver.h).
    virtual bool readJson(const cJSON* node, bool nested, ReadObserver* observer);
    bool readJson(const cJSON* node, bool nested) { return readJson(node, nested, nullptr); }
    // Appends the object's JSON text. Below the top level (`nested`) an
    // object that writes nothing appends null, as its owner would hold it.
    virtual void writeJson(std::string& out, bool nested) const;
    // For a list of records: a new default record of its element class, which
    // the attribute list does not name (it lists the member as an "object").
    // Null for every other object.
    virtual std::unique_ptr<JsonReflect> newElement() const;
};

// Adapter so that `string` as a declared member type reads "string".
using string = std::string;
