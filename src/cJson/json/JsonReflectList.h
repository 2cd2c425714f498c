// Reflected lists: a vector of records (held by shared pointers) or of
// integers, converted to and from a JSON array. An empty list writes "",
// which its owner writes as null.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cJson/json/JsonReflect.h"
#include "cJson/json/ReadObserver.h"

namespace jsonreflect {
// Whether an array item reads into a record: an object, or null (a record
// with the default values). Items of other kinds make the read fail.
bool ReadsAsRecord(const cJSON* item);
const cJSON* FirstItem(const cJSON* array);
const cJSON* NextItem(const cJSON* item);
// Whether the node reads as null, or as an array, at that place.
bool ReadsAsNull(const cJSON* node, bool nested);
bool ReadsAsArray(const cJSON* node, bool nested);
// The text that a new record's string member holds after reading node (a
// node that reads as null leaves it empty).
std::string TextRead(const cJSON* node, bool nested);
}  // namespace jsonreflect

template <typename DATA_TYPE>
class JsonReflectList : public JsonReflect {
public:
    std::vector<std::shared_ptr<DATA_TYPE>> vec;

private:
    FieldRegistrar vec_registrar{this, &vec, "vector<shared_ptr<DATA_TYPE>>", "vec"};

public:
    std::vector<std::shared_ptr<DATA_TYPE>>& getVec() { return vec; }
    const std::vector<std::shared_ptr<DATA_TYPE>>& getVec() const { return vec; }

    void writeJson(std::string& out, bool nested) const override {
        if (vec.empty()) {
            if (nested) out += "null";
            return;
        }
        out += '[';
        for (size_t i = 0; i < vec.size(); ++i) {
            if (i > 0) out += ',';
            // A record that writes nothing leaves null at its position.
            vec[i]->writeJson(out, true);
        }
        out += ']';
    }

    using JsonReflect::readJson;
    // Appends the items; a failing item stops the read, and the items
    // before it stay appended.
    bool readJson(const cJSON* node, bool nested, ReadObserver* observer) override {
        if (jsonreflect::ReadsAsNull(node, nested)) return true;
        if (!jsonreflect::ReadsAsArray(node, nested)) {
            if (observer) observer->Fails(node, ReadShape::kList);
            return false;
        }
        size_t index = 0;
        for (const cJSON* item = jsonreflect::FirstItem(node); item; item = jsonreflect::NextItem(item), ++index) {
            if (observer) observer->EnterItem(index, item);
            const bool kept = readItem(item, observer);
            if (observer) observer->LeaveItem(kept);
            if (!kept) return false;
        }
        return true;
    }

    // Appends deep copies: the other object's text read into new records.
    bool copyFrom(const JsonReflect& other) override { return fromString(other.toString()); }

    std::unique_ptr<JsonReflect> newElement() const override { return std::make_unique<DATA_TYPE>(); }

private:
    bool readItem(const cJSON* item, ReadObserver* observer) {
        if (!jsonreflect::ReadsAsRecord(item)) {
            if (observer) observer->Fails(item, ReadShape::kRecord);
            return false;
        }
        if (observer && jsonreflect::ReadsAsNull(item, true)) observer->DefaultItem(item);
        auto record = std::make_shared<DATA_TYPE>();
        if (!record->readJson(item, true, observer)) return false;
        vec.push_back(std::move(record));
        return true;
    }
};

template <>
class JsonReflectList<int> : public JsonReflect {
public:
    std::vector<int> vec;

private:
    FieldRegistrar vec_registrar{this, &vec, "vector<int>", "vec"};

public:
    std::vector<int>& getVec() { return vec; }
    const std::vector<int>& getVec() const { return vec; }

    void writeJson(std::string& out, bool nested) const override;
    using JsonReflect::readJson;
    bool readJson(const cJSON* node, bool nested, ReadObserver* observer) override;
    bool copyFrom(const JsonReflect& other) override { return fromString(other.toString()); }
};

// The document wrapper: the whole document under the single key "contents".
template <typename T>
class jIOT : public JsonReflect {
public:
    REFLECT_OBJECT(T, contents);
};
