// The text-route conversion of records, lists and the document wrapper, kept
// as the reference that the library's conversion is checked against. Every
// level converts itself through JSON text only: a record hands each reflected
// member the text of its own sub-tree and parses the text that each member
// writes, so a value below the top level passes through the printer and the
// parser once per level.
#pragma once

#include <string>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonReflect.h"

namespace reference {

// The conversions of JsonReflect, for records, the document wrapper and the
// lists of the library's records (topology records, catalogue entries, ints).
std::string ToString(const JsonReflect& object);
bool FromString(JsonReflect& object, const std::string& text);
bool CopyFrom(JsonReflect& object, const JsonReflect& other);

// The first member whose value differs between two objects of one class,
// as a path of keys and positions with both values; empty when they agree in
// every member, every list item and every byte of every value.
std::string FirstValueDifference(const JsonReflect& a, const JsonReflect& b);

// A topology document read from text: nothing when the text is no document
// (a JSON object whose key "contents" holds an object), else the whole or the
// part before a member of the wrong shape.
DocumentRead ReadTopoDocument(TopoDocument& document, const std::string& text);

}  // namespace reference

// An analyser whose file and image phases read and print their documents by
// the text route.
template <class Base>
class WithReferenceConversion : public Base {
protected:
    // The findings come from the library's own reading, into a document of
    // their own: the values are the text route's.
    DocumentRead ReadTopoDocument(TopoDocument& document, const std::string& text, const cJSON* tree,
                                  ReadObserver* observer) override {
        if (observer) {
            TopoDocument observed;
            Base::ReadTopoDocument(observed, text, tree, observer);
        }
        return reference::ReadTopoDocument(document, text);
    }
    std::string PrintTopoDocument(const TopoDocument& document) override { return reference::ToString(document); }
};
