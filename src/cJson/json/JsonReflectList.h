// Reflected lists: a vector of records (held by shared pointers) or of
// integers, converted to and from a JSON array. An empty list writes "",
// which its owner writes as null.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cJson/json/JsonElement.h"
#include "cJson/json/JsonReflect.h"

template <typename DATA_TYPE>
class JsonReflectList : public JsonReflect {
public:
    std::vector<std::shared_ptr<DATA_TYPE>> vec;

private:
    FieldRegistrar vec_registrar{this, &vec, "vector<shared_ptr<DATA_TYPE>>", "vec"};

public:
    std::vector<std::shared_ptr<DATA_TYPE>>& getVec() { return vec; }
    const std::vector<std::shared_ptr<DATA_TYPE>>& getVec() const { return vec; }

    std::string toString() const override {
        JsonElement array;
        for (size_t i = 0; i < vec.size(); ++i) {
            // The first slot turns the null element into an array; each later
            // slot is appended at position i.
            JsonElement slot = (i == 0) ? array.element(0) : array.append();
            slot.assignJson(vec[i]->toString());
        }
        return array.toString();
    }

    // The items are taken out as text and the array's parse tree released
    // before each record parses its own item, as JsonReflect::fromString does.
    bool fromString(const std::string& text) override {
        std::vector<std::string> itemTexts;
        {
            JsonElement array(text);
            if (array.isNull()) return true;
            if (!array.isArray()) return false;
            array.forEach([&](const JsonElement& item) {
                itemTexts.push_back((item.isString() || item.isArray() || item.isObject()) ? item.toString()
                                                                                          : item.asString());
            });
        }
        for (std::string& itemText : itemTexts) {
            auto record = std::make_shared<DATA_TYPE>();
            if (!record->fromString(itemText)) return false;
            std::string().swap(itemText);
            vec.push_back(std::move(record));
        }
        return true;
    }

    bool copyFrom(const JsonReflect& other) override { return fromString(other.toString()); }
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

    std::string toString() const override;
    bool fromString(const std::string& text) override;
    bool copyFrom(const JsonReflect& other) override { return fromString(other.toString()); }
};

// The document wrapper: the whole document under the single key "contents".
template <typename T>
class jIOT : public JsonReflect {
public:
    REFLECT_OBJECT(T, contents);
};
