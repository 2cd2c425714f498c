// The process-wide registry of reflected members.
//
// A record class declares each reflected member together with a registrar
// member placed directly after it (REFLECT_FIELD / REFLECT_OBJECT). The
// registrar records the member's byte offset, its JSON key and its type text
// under the class key of the object under construction. The JSON conversion
// then reads and writes members through their offsets only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cJson/reflect/Object.h"

// One reflected member as the registry hands it out.
struct ReflectAttr {
    int32_t offset = 0;
    const char* name = nullptr;  // the JSON key
    const char* type = nullptr;  // "int", "bool", "float", "double", "string" or "object"
    // An earlier member of the class has the same key ignoring letter case,
    // so that writing puts this member's value under that key.
    bool sharesKey = false;

    // The member's value as text ("" for objects).
    std::string getValue(const void* object) const;
    // Writes the member from text; false when text is missing or the member
    // is an object.
    bool setValue(void* object, const char* text) const;
    bool isObject() const;
};

using ReflectAttrs = std::vector<ReflectAttr>;
// A table as built, shared by its readers: a later build makes a new one.
using SharedReflectAttrs = std::shared_ptr<const ReflectAttrs>;

// Whether a member's type text is `name`. The stored types differ in their
// first letter, so that a mismatch takes no comparison of the rest; members
// are read and written many times over.
inline bool IsStoredType(const char* type, const char* name) {
    return type && type[0] == name[0] && std::strcmp(type, name) == 0;
}

// Whether two keys are equal ignoring ASCII letter case.
bool KeysEqualIgnoringCase(const char* a, const char* b);

class ReflectAttrMap {
public:
    static constexpr int kSlots = 10000;
    static constexpr int kBuckets = 10000;

    // Attribute table of one reflected class. Tables are only ever added, each
    // at the head of its bucket once it is built, and never move or go: a
    // table is found without the registry lock, and stays valid. The table's
    // slots have a lock of their own.
    class Data : public SpinMutex {
    public:
        explicit Data(uint64_t key);
        void setSlot(int32_t offset, const char* type, const char* key);
        ReflectAttrs getAttrs();
        SharedReflectAttrs sharedAttrs();

        // Written under the table's lock; read without it by the objects
        // that find their members entered already.
        std::atomic<int32_t> lastOffset{-1};
        int32_t builtOffset = -1;
        const uint64_t classKey;
        Data* next = nullptr;  // in the bucket; set before the table is published

    private:
        struct Slot {
            const char* type = nullptr;
            const char* key = nullptr;
        };
        std::vector<Slot> arr;  // kSlots entries, indexed by member offset
        SharedReflectAttrs attrs = std::make_shared<const ReflectAttrs>();
    };

    void registerAttr(const Object* owner, const void* member, const char* type, const char* key);
    // Registers an object member only when the bucket of the member's own
    // class key holds any entry.
    void registerObjectAttr(const Object* owner, const Object* member, const char* type, const char* key);
    ReflectAttrs getAttrs(uint64_t classKey);
    ReflectAttrs getAttrs(const Object* object);
    // The same table without a copy, for a conversion that reads or writes
    // every record of a document.
    SharedReflectAttrs sharedAttrs(const Object* object);

    static uint64_t classKeyOf(const Object* object);
    // Maps a declared type text to the stored one ("object" for everything
    // that is not one of the five scalar types).
    static const char* storedType(const char* declared);

    ReflectAttrMap();

private:
    Data* find(uint64_t classKey);
    Data& findOrAdd(uint64_t classKey);
    SpinMutex mutex;  // for adding a table
    std::vector<std::unique_ptr<Data>> tables;
    std::vector<std::atomic<Data*>> buckets = std::vector<std::atomic<Data*>>(kBuckets);
};

ReflectAttrMap& attrMap();

// Registrar for scalar members and list element vectors: always registers.
struct FieldRegistrar {
    FieldRegistrar(const Object* owner, const void* member, const char* type, const char* key);
};

// Registrar for members that are reflected objects: registers only when the
// member's own class has registered members.
struct ObjectRegistrar {
    ObjectRegistrar(const Object* owner, const Object* member, const char* type, const char* key);
};

// Declares a reflected scalar member: the member, then its registrar. The
// declared type text and the key are the tokens as written.
#define REFLECT_FIELD(TYPE, NAME) \
    TYPE NAME{};                  \
    FieldRegistrar NAME##_registrar { this, &NAME, #TYPE, #NAME }

// Declares a reflected member that is itself a reflected object.
#define REFLECT_OBJECT(TYPE, NAME) \
    TYPE NAME;                     \
    ObjectRegistrar NAME##_registrar { this, &NAME, #TYPE, #NAME }
