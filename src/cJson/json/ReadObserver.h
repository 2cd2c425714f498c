// What the reading of reflected records meets as it goes. The reader tells an
// observer of every value it takes in and of the place where a read stops,
// in reading order, so that a check of a text sees exactly what the reading
// makes of it; with no observer the reading does nothing more.
#pragma once

#include <cstddef>

#include "cJson/reflect/ReflectAttrMap.h"

struct cJSON;

// What belongs where a read fails.
enum class ReadShape { kRecord, kList };

class ReadObserver {
public:
    virtual ~ReadObserver() = default;

    // An object node read into a record whose members are attrs, before any
    // member is read.
    virtual void Record(const cJSON* node, const ReflectAttrs& attrs) = 0;
    // A scalar member's value, after the member of the record that starts at
    // `start` was read from it (a value that reads as null included).
    // `nested`: the record lies below the top level of the parsed text.
    virtual void Scalar(const ReflectAttr& attr, const char* start, const cJSON* value, bool nested) = 0;
    // The value of a record or list member that reads as null: JSON null, or
    // a number without JSON form below the top level. The member is not read.
    virtual void NullMember(const ReflectAttr& attr, const cJSON* value) = 0;
    // The value of a record or list member is read between these two.
    virtual void EnterMember(const ReflectAttr& attr, const cJSON* value) = 0;
    virtual void LeaveMember() = 0;
    // An item of a list of records is read between these two; `kept`: the
    // record was appended.
    virtual void EnterItem(size_t index, const cJSON* item) = 0;
    virtual void LeaveItem(bool kept) = 0;
    // An item of a list of records that reads as null: a record of default values.
    virtual void DefaultItem(const cJSON* item) = 0;
    // An item of a list of ints and the int it reads as.
    virtual void IntItem(size_t index, const cJSON* item, int used) = 0;
    // The read fails at node, where `expected` belongs.
    virtual void Fails(const cJSON* node, ReadShape expected) = 0;
};
