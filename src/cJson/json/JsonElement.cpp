/*
 * Wraps cJSON nodes in handles that read, edit and build a JSON tree in place. A handle pairs a
 * raw node pointer with a shared pointer to the tree's root, and handles derived from it copy that
 * shared pointer, so a child outlives the handle it came from. Lookups return the null element on
 * a miss, while add, append and element create what is absent and turn a null handle into a new
 * root object. Setters and assignJson rewrite a node without moving it, so its key, its siblings
 * and other handles on it stay valid.
 */
#include "cJson/json/JsonElement.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include <cjson/cJSON.h>

#include "cJson/json/JsonText.h"
#include "cJson/reflect/TextNumbers.h"

namespace {

// cJSON keeps the value kind in the low byte of type and ownership flags above it, so kinds are
// compared only after masking.
constexpr int kKindMask = 0xFF;

int KindOf(const cJSON* node) { return node->type & kKindMask; }

// A node flagged as a reference borrows its text and children, so here and in DeleteChildren the
// pointer is dropped without freeing. Both must run before SetKind, which clears that flag.
void FreeValueString(cJSON* node) {
    if (node->valuestring && !(node->type & cJSON_IsReference)) cJSON_free(node->valuestring);
    node->valuestring = nullptr;
}

void DeleteChildren(cJSON* node) {
    if (node->child && !(node->type & cJSON_IsReference)) cJSON_Delete(node->child);
    node->child = nullptr;
}

// Keeps the constant-key flag because cJSON_Delete consults it before freeing the key; losing it
// would free a key the node does not own.
void SetKind(cJSON* node, int kind) { node->type = kind | (node->type & cJSON_StringIsConst); }

char* CopyText(const std::string& text) {
    // cJSON strings end at the first zero byte, as when cJSON parses them.
    size_t length = std::strlen(text.c_str());
    // Allocated through cJSON's allocator because cJSON_Delete later releases it with the matching
    // free. A text of "ab", a zero byte and "cd" has length 2 here and takes 3 bytes.
    auto* copy = static_cast<char*>(cJSON_malloc(length + 1));
    if (copy) std::memcpy(copy, text.c_str(), length + 1);
    return copy;
}

// Call once per tree, on its root: a second owner would delete the same nodes twice.
std::shared_ptr<cJSON> OwnTree(cJSON* node) { return std::shared_ptr<cJSON>(node, cJSON_Delete); }

// Prints a node as unformatted JSON with this library's number rule.
std::string PrintJson(const cJSON* node) {
    std::string out;
    if (node) jsontext::AppendNode(node, out);
    return out;
}

// The n-th child, null when there is none.
cJSON* JsonChildAt(cJSON* node, int index) {
    if (!node || index < 0) return nullptr;
    cJSON* child = node->child;
    while (child && index-- > 0) child = child->next;
    return child;
}

}  // namespace

cJSON* JsonFirstChild(cJSON* node) { return node ? node->child : nullptr; }
cJSON* JsonNextSibling(cJSON* node) { return node ? node->next : nullptr; }

JsonElement::JsonElement(const std::string& text) { parse(text); }

JsonElement::JsonElement(cJSON* node, const JsonElement& treeOwner) : elem(node) {
    // A miss takes no share of the tree, so a null element does not keep it alive.
    if (node) root = treeOwner.root;
}

void JsonElement::becomeEmptyObject() {
    elem = cJSON_CreateObject();
    root = OwnTree(elem);
}

std::string JsonElement::toString() const { return PrintJson(elem); }

bool JsonElement::parse(const std::string& text) {
    // A handle that already has a node gets its value replaced in place, which other handles on
    // that node see too.
    if (elem) return assignJson(text);
    if (text.empty()) {
        becomeEmptyObject();
        return true;
    }
    // cJSON skips a leading byte-order mark and white space and ignores what
    // follows the first complete value.
    cJSON* parsed = cJSON_ParseWithLength(text.data(), text.size());
    if (parsed) {
        elem = parsed;
        root = OwnTree(parsed);
    }
    return true;
}

bool JsonElement::assignJson(const std::string& text) {
    if (elem) {
        FreeValueString(elem);
        DeleteChildren(elem);
        SetKind(elem, cJSON_NULL);
        // Empty text leaves a JSON null at the node's place in the tree and detaches this handle
        // from it.
        if (text.empty()) {
            elem = nullptr;
            root.reset();
            return true;
        }
    } else {
        if (text.empty()) return true;
        becomeEmptyObject();
    }
    // Parse separately, then move the value into this node so that it keeps
    // its key and its place in the parent.
    cJSON* parsed = cJSON_ParseWithLength(text.data(), text.size());
    // The old value is already gone at this point, so a failed parse leaves a JSON null where the
    // node had one.
    if (!parsed) return false;
    SetKind(elem, KindOf(parsed));
    elem->valuestring = parsed->valuestring;
    elem->valueint = parsed->valueint;
    elem->valuedouble = parsed->valuedouble;
    elem->child = parsed->child;
    // Unhook the moved text and children, or deleting the temporary node would free what elem now
    // holds.
    parsed->valuestring = nullptr;
    parsed->child = nullptr;
    cJSON_Delete(parsed);
    return true;
}

JsonElement JsonElement::get(const std::string& key) const {
    if (!elem) return JsonElement();
    return JsonElement(cJSON_GetObjectItem(elem, key.c_str()), *this);
}

JsonElement JsonElement::get(int index) const {
    if (!elem || index < 0) return JsonElement();
    return JsonElement(JsonChildAt(elem, index), *this);
}

// add hands back the member the key already names and creates it only on a
// miss, which is all member does: one scan of the members either way.
JsonElement JsonElement::member(const std::string& key) { return add(key); }

JsonElement JsonElement::add(const std::string& key) {
    if (!elem) becomeEmptyObject();
    if (cJSON* existing = cJSON_GetObjectItem(elem, key.c_str())) return JsonElement(existing, *this);
    // The new member starts as JSON null with no children, so a setter can fill it or element can
    // make it an array.
    cJSON* created = cJSON_CreateNull();
    cJSON_AddItemToObject(elem, key.c_str(), created);
    return JsonElement(created, *this);
}

JsonElement JsonElement::append() {
    if (!elem) becomeEmptyObject();
    cJSON* created = cJSON_CreateObject();
    cJSON_AddItemToArray(elem, created);
    return JsonElement(created, *this);
}

// Returns the child at index, extending an array with empty objects up to it. With 2 children and
// index 4, three are appended and the last one is returned.
JsonElement JsonElement::element(int index) {
    JsonElement existing = get(index);
    if (existing.elem) return existing;
    if (!elem) becomeEmptyObject();
    int count = size();
    // A childless node of whatever kind becomes an array here, which is how a member fresh from
    // add turns into a list.
    if (count == 0) {
        assert((isArray() || elem->child == nullptr) && "isArray() || elem->child == NULL");
        FreeValueString(elem);
        SetKind(elem, cJSON_Array);
    }
    if (!isArray() || index < 0) return JsonElement();
    JsonElement last;
    while (count <= index) {
        last = append();
        ++count;
    }
    return last;
}

namespace {
// Setters do not create a node: on a null handle they return false. With assertions compiled out,
// existing children are deleted before the scalar is stored.
bool PrepareScalar(cJSON* node) {
    if (!node) return false;
    assert(node->child == nullptr && "item->child == NULL");
    DeleteChildren(node);
    FreeValueString(node);
    return true;
}
}  // namespace

bool JsonElement::setString(const std::string& text) {
    if (!PrepareScalar(elem)) return false;
    SetKind(elem, cJSON_String);
    elem->valuestring = CopyText(text);
    return true;
}

bool JsonElement::setInt(int value) {
    if (!PrepareScalar(elem)) return false;
    SetKind(elem, cJSON_Number);
    // cJSON stores a number in both forms, so both are set: getInt reads valueint and asString
    // reads valuedouble.
    elem->valueint = value;
    elem->valuedouble = value;
    return true;
}

bool JsonElement::setDouble(double value) {
    if (!PrepareScalar(elem)) return false;
    SetKind(elem, cJSON_Number);
    elem->valueint = jsontext::IntPartOf(value);
    elem->valuedouble = value;
    return true;
}

bool JsonElement::setBool(bool value) {
    if (!PrepareScalar(elem)) return false;
    SetKind(elem, value ? cJSON_True : cJSON_False);
    return true;
}

std::string JsonElement::asString() const {
    if (!elem) return std::string();
    switch (KindOf(elem)) {
        case cJSON_True: return "true";
        case cJSON_False: return "false";
        case cJSON_Number: return FormatDouble("%f", elem->valuedouble);
        default: break;
    }
    // JSON null, arrays and objects fall through to the empty string.
    if (elem->valuestring && (KindOf(elem) == cJSON_String || KindOf(elem) == cJSON_Raw)) return elem->valuestring;
    return std::string();
}

bool JsonElement::getInt(int& out) const {
    if (!elem || KindOf(elem) != cJSON_Number) return false;
    out = elem->valueint;
    return true;
}

int JsonElement::asInt() const {
    int value = 0;
    if (getInt(value)) return value;
    // Strings and booleans are converted by way of their text; numbers returned above without that
    // detour.
    return TextToInt(asString().c_str());
}

// True both for a handle without a node and for a node holding JSON null.
bool JsonElement::isNull() const { return !elem || KindOf(elem) == cJSON_NULL; }
bool JsonElement::isArray() const { return elem && KindOf(elem) == cJSON_Array; }
bool JsonElement::isObject() const { return elem && KindOf(elem) == cJSON_Object; }
bool JsonElement::isString() const { return elem && KindOf(elem) == cJSON_String; }

int JsonElement::size() const {
    if (!elem) return 0;
    int count = 0;
    // Walks the sibling list, so the cost grows with the number of children.
    for (cJSON* child = elem->child; child; child = child->next) ++count;
    return count;
}
