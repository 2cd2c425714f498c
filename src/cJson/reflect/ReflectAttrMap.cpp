/*
 * Keeps one table of reflected members per class and reads or writes a member as text through its
 * byte offset. As a record is constructed, its registrars find or add the table for its class and
 * enter each member in the slot of its offset. Readers ask for the attribute list, which is built
 * from the slots on demand and then shared until further members arrive. Tables are looked up
 * without a lock, while adding a table and filling its slots take separate locks. A class
 * therefore has no attributes until its members have been registered, normally by its first
 * object.
 */
#include "cJson/reflect/ReflectAttrMap.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "cJson/reflect/TextNumbers.h"

namespace {

const char* const kScalarTypes[] = {"int", "bool", "float", "double", "string"};

bool Is(const char* type, const char* name) { return IsStoredType(type, name); }

// Narrows like an IEEE conversion: values beyond float's range become
// infinities instead of undefined behaviour.
float NarrowToFloat(double value) {
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(value);
}

template <typename T>
T& MemberAt(void* object, int32_t offset) {
    // The object pointer must be the address the offset was measured from in OffsetOf, and T must
    // match the stored type, since nothing here checks either.
    return *reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}

template <typename T>
const T& MemberAt(const void* object, int32_t offset) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(object) + offset);
}

}  // namespace

bool KeysEqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    // The loop ends when either key does, so this is true only if both ended together: "ab"
    // against "abc" compares a zero character with 'c'.
    return *a == *b;
}

// A null type counts as an object, so a default-constructed attribute is never read or written
// through its offset.
bool ReflectAttr::isObject() const { return type == nullptr || Is(type, "object"); }

std::string ReflectAttr::getValue(const void* object) const {
    if (isObject()) return std::string();
    if (Is(type, "int")) return std::to_string(MemberAt<int32_t>(object, offset));
    if (Is(type, "bool")) return MemberAt<bool>(object, offset) ? "true" : "false";
    // Six decimals are kept, so 0.5 gives "0.500000" and 0.0000001 gives "0.000000".
    if (Is(type, "float")) return FormatDouble("%f", static_cast<double>(MemberAt<float>(object, offset)));
    if (Is(type, "double")) return FormatDouble("%f", MemberAt<double>(object, offset));
    return MemberAt<std::string>(object, offset);
}

bool ReflectAttr::setValue(void* object, const char* text) const {
    if (text == nullptr || isObject()) return false;
    // Strings come before the empty-text test because empty text is a real value for them and
    // clears the member. For the other scalars it leaves the member as it was and still returns
    // true.
    if (Is(type, "string")) {
        MemberAt<std::string>(object, offset) = text;
        return true;
    }
    if (*text == '\0') return true;
    if (Is(type, "int")) {
        // Out-of-range numbers saturate and trailing text is ignored: "3000000000" stores
        // 2147483647 and "12px" stores 12.
        MemberAt<int32_t>(object, offset) = TextToInt(text);
    } else if (Is(type, "bool")) {
        // Any text other than "true" in some letter case stores false, "1" included.
        MemberAt<bool>(object, offset) = KeysEqualIgnoringCase(text, "true");
    } else if (Is(type, "float")) {
        MemberAt<float>(object, offset) = NarrowToFloat(TextToDouble(text));
    } else if (Is(type, "double")) {
        MemberAt<double>(object, offset) = TextToDouble(text);
    }
    return true;
}

ReflectAttrMap::Data::Data(uint64_t key) : classKey(key), arr(kSlots) {}

void ReflectAttrMap::Data::setSlot(int32_t offset, const char* type, const char* key) {
    // Every object of a class registers all its members; only the first
    // object's registrations, which arrive in ascending offsets, are kept.
    // Objects of one class constructed on several threads at once each skip
    // what another one entered already, so the check and the entry go under
    // one lock: every member up to lastOffset is then in the table.
    assert(offset < static_cast<int32_t>(arr.size()) && "offset < ARR_LEN(arr)");
    if (offset < 0 || offset >= static_cast<int32_t>(arr.size())) return;
    // Every object after the first of its class stops here, without the lock.
    if (offset <= lastOffset.load(std::memory_order_acquire)) return;
    std::lock_guard<SpinMutex> guard(*this);
    // Another thread may have entered this member between the unlocked test and taking the lock.
    if (offset <= lastOffset.load(std::memory_order_relaxed)) return;
    // Only the key's pointer is kept, so the text must outlive the registry; the macros pass
    // string literals.
    arr[static_cast<size_t>(offset)] = Slot{storedType(type), key};
    lastOffset.store(offset, std::memory_order_release);
}

ReflectAttrs ReflectAttrMap::Data::getAttrs() { return *sharedAttrs(); }

SharedReflectAttrs ReflectAttrMap::Data::sharedAttrs() {
    std::lock_guard<SpinMutex> guard(*this);
    const int32_t last = lastOffset.load(std::memory_order_relaxed);
    // Members may have been added since the last build, for instance when the list was asked for
    // while the first object was still registering.
    if (builtOffset < last) {
        ReflectAttrs built;
        for (int32_t i = 0; i <= last; ++i) {
            const Slot& slot = arr[static_cast<size_t>(i)];
            if (!slot.key) continue;
            ReflectAttr attr{i, slot.key, slot.type};
            // Only the later member is marked: with "id" at offset 8 and "ID" at offset 16, the
            // one at 16 gets sharesKey.
            for (const ReflectAttr& earlier : built)
                attr.sharesKey = attr.sharesKey || KeysEqualIgnoringCase(earlier.name, slot.key);
            built.push_back(attr);
        }
        // Replacing the pointer instead of editing the vector leaves lists already handed out
        // unchanged.
        attrs = std::make_shared<const ReflectAttrs>(std::move(built));
        builtOffset = last;
    }
    return attrs;
}

// The match is on exact spelling, so "int32_t" is stored as "object". The result points into
// kScalarTypes or at a literal, never at the caller's text.
const char* ReflectAttrMap::storedType(const char* declared) {
    for (const char* scalar : kScalarTypes)
        if (Is(declared, scalar)) return scalar;
    return "object";
}

// The key is the address of the type's name, not its characters, so it has meaning only within the
// running process.
uint64_t ReflectAttrMap::classKeyOf(const Object* object) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(typeid(*object).name()));
}

namespace {
// Keys 80000 and 80008 fall into buckets 0 and 1, while 160000 shares bucket 0 with 80000; find
// tells such keys apart by classKey.
size_t BucketOf(uint64_t classKey) { return static_cast<size_t>((classKey / 8) % ReflectAttrMap::kBuckets); }
}  // namespace

ReflectAttrMap::ReflectAttrMap() {
    for (auto& bucket : buckets) bucket.store(nullptr, std::memory_order_relaxed);
}

ReflectAttrMap::Data* ReflectAttrMap::find(uint64_t classKey) {
    // A class key has at most one entry: it is only added when none is found.
    for (Data* entry = buckets[BucketOf(classKey)].load(std::memory_order_acquire); entry; entry = entry->next)
        if (entry->classKey == classKey) return entry;
    return nullptr;
}

ReflectAttrMap::Data& ReflectAttrMap::findOrAdd(uint64_t classKey) {
    if (Data* entry = find(classKey)) return *entry;
    std::lock_guard<SpinMutex> guard(mutex);
    // Another thread may have added it since.
    if (Data* entry = find(classKey)) return *entry;
    // The vector may reallocate as it grows, but each table is its own heap object, so pointers to
    // it stay valid.
    tables.push_back(std::make_unique<Data>(classKey));
    Data* added = tables.back().get();
    std::atomic<Data*>& bucket = buckets[BucketOf(classKey)];
    // The link must be set before the release store below, or a reader without the lock could miss
    // the older tables of this bucket.
    added->next = bucket.load(std::memory_order_relaxed);
    bucket.store(added, std::memory_order_release);
    return *added;
}

namespace {
int32_t OffsetOf(const Object* owner, const void* member) {
    return static_cast<int32_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(owner));
}
}  // namespace

void ReflectAttrMap::registerAttr(const Object* owner, const void* member, const char* type, const char* key) {
    findOrAdd(classKeyOf(owner)).setSlot(OffsetOf(owner, member), type, key);
}

void ReflectAttrMap::registerObjectAttr(const Object* owner, const Object* member, const char* type,
                                        const char* key) {
    // The member is constructed before its registrar runs, so its own fields have already been
    // registered. An empty bucket means its class has no table, and the member is left out.
    if (!buckets[BucketOf(classKeyOf(member))].load(std::memory_order_acquire)) return;
    findOrAdd(classKeyOf(owner)).setSlot(OffsetOf(owner, member), type, key);
}

ReflectAttrs ReflectAttrMap::getAttrs(uint64_t classKey) {
    Data* entry = find(classKey);
    return entry ? entry->getAttrs() : ReflectAttrs();
}

ReflectAttrs ReflectAttrMap::getAttrs(const Object* object) { return getAttrs(classKeyOf(object)); }

SharedReflectAttrs ReflectAttrMap::sharedAttrs(const Object* object) {
    // One shared empty list serves unregistered classes, so callers get a non-null pointer either
    // way.
    static const SharedReflectAttrs kNone = std::make_shared<const ReflectAttrs>();
    Data* entry = find(classKeyOf(object));
    return entry ? entry->sharedAttrs() : kNone;
}

ReflectAttrMap& attrMap() {
    // Built on first use, so that records constructed during other static
    // initialisation find it ready; it lives until the library unloads.
    static ReflectAttrMap registry;
    return registry;
}

FieldRegistrar::FieldRegistrar(const Object* owner, const void* member, const char* type, const char* key) {
    attrMap().registerAttr(owner, member, type, key);
}

ObjectRegistrar::ObjectRegistrar(const Object* owner, const Object* member, const char* type, const char* key) {
    attrMap().registerObjectAttr(owner, member, type, key);
}
