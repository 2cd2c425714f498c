// Base of every record read from and written to JSON. Conversion is generic:
// it walks the attribute list that the registry holds for the object's class
// and converts member by member, through JSON text only.
#pragma once

#include <string>

#include "cJson/reflect/Object.h"
#include "cJson/reflect/ReflectAttrMap.h"

class JsonReflect : public Object {
public:
    // JSON text of the object; "" when nothing was written.
    std::string toString() const override;
    // Reads the object from JSON text; true also when there was nothing to read.
    virtual bool fromString(const std::string& text);
    // Copies values from another reflected object.
    virtual bool copyFrom(const JsonReflect& other);
};

// Adapter so that `string` as a declared member type reads "string".
using string = std::string;
