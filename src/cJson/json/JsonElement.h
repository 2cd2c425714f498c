// A handle on one node of a cJSON tree that shares ownership of the whole
// tree: the tree is deleted when the last handle on any of its nodes goes.
#pragma once

#include <memory>
#include <string>

#include "cJson/reflect/Object.h"

struct cJSON;

class JsonElement : public Object {
public:
    JsonElement() = default;  // the null element
    explicit JsonElement(const std::string& text);
    JsonElement(cJSON* node, const JsonElement& treeOwner);

    // Unformatted JSON text of the node, "" for the null element.
    std::string toString() const override;

    bool parse(const std::string& text);
    bool assignJson(const std::string& text);

    JsonElement get(const std::string& key) const;  // key compared ignoring ASCII case
    JsonElement get(int index) const;
    JsonElement member(const std::string& key);
    JsonElement add(const std::string& key);
    JsonElement append();
    JsonElement element(int index);

    bool setString(const std::string& text);
    bool setInt(int value);
    bool setDouble(double value);
    bool setBool(bool value);

    std::string asString() const;
    bool getInt(int& out) const;
    int asInt() const;

    bool isNull() const;
    bool isArray() const;
    bool isObject() const;
    bool isString() const;
    int size() const;

    // Children in order (array elements or object members).
    template <typename F>
    void forEach(F&& visit) const;

private:
    void becomeEmptyObject();
    cJSON* elem = nullptr;
    std::shared_ptr<cJSON> root;
};

// The walk of forEach, which as a template needs them here; null-safe.
cJSON* JsonFirstChild(cJSON* node);
cJSON* JsonNextSibling(cJSON* node);

template <typename F>
void JsonElement::forEach(F&& visit) const {
    if (!elem) return;
    for (cJSON* child = JsonFirstChild(elem); child; child = JsonNextSibling(child)) {
        visit(JsonElement(child, *this));
    }
}
