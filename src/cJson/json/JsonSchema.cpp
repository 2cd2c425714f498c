#include "cJson/json/JsonSchema.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <cjson/cJSON.h>

#include "cJson/json/JsonReflectList.h"
#include "cJson/json/JsonText.h"

namespace jsonschema {

namespace {

using Node = std::unique_ptr<cJSON, void (*)(cJSON*)>;

Node NewObject() { return Node(cJSON_CreateObject(), cJSON_Delete); }

void AddString(cJSON* object, const char* key, const std::string& value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateString(value.c_str()));
}

const char* StartOf(const JsonReflect& record) { return static_cast<const char*>(dynamic_cast<const void*>(&record)); }

const JsonReflect& ObjectMember(const JsonReflect& owner, const ReflectAttr& attr) {
    return *reinterpret_cast<const JsonReflect*>(StartOf(owner) + attr.offset);
}

// The member kinds that a record list, the int list and a nested record
// leave open: "array" or "null" for lists, since an empty list is written as
// null.
cJSON* ListOf(cJSON* items) {
    cJSON* list = cJSON_CreateObject();
    cJSON* types = cJSON_AddArrayToObject(list, "type");
    cJSON_AddItemToArray(types, cJSON_CreateString("array"));
    cJSON_AddItemToArray(types, cJSON_CreateString("null"));
    cJSON_AddItemToObject(list, "items", items);
    return list;
}

cJSON* IntSchema() {
    // Members are 32-bit signed integers: other numbers read as other values.
    cJSON* schema = cJSON_CreateObject();
    AddString(schema, "type", "integer");
    cJSON_AddItemToObject(schema, "minimum", cJSON_CreateNumber(INT_MIN));
    cJSON_AddItemToObject(schema, "maximum", cJSON_CreateNumber(INT_MAX));
    return schema;
}

cJSON* TypeSchema(const char* type) {
    cJSON* schema = cJSON_CreateObject();
    AddString(schema, "type", type);
    return schema;
}

class Builder {
public:
    explicit Builder(cJSON* defs) : defs(defs) {}

    // The "properties" of a record's members and "additionalProperties":
    // false, added to schema.
    void AddMembers(cJSON* schema, const JsonReflect& record, cJSON* properties) {
        for (const ReflectAttr& attr : attrMap().getAttrs(&record)) {
            // A member that shares an earlier member's key ignoring case is
            // written under that key: the key appears once.
            if (attr.sharesKey) continue;
            cJSON_AddItemToObject(properties, attr.name, MemberSchema(record, attr));
        }
        AddString(schema, "type", "object");
        cJSON_AddItemToObject(schema, "properties", properties);
        cJSON_AddFalseToObject(schema, "additionalProperties");
    }

private:
    cJSON* MemberSchema(const JsonReflect& owner, const ReflectAttr& attr) {
        if (!attr.isObject()) {
            if (std::strcmp(attr.type, "int") == 0) return IntSchema();
            if (std::strcmp(attr.type, "bool") == 0) return TypeSchema("boolean");
            if (std::strcmp(attr.type, "string") == 0) return TypeSchema("string");
            return TypeSchema("number");  // float, double
        }
        const JsonReflect& member = ObjectMember(owner, attr);
        if (dynamic_cast<const JsonReflectList<int>*>(&member)) return ListOf(IntSchema());
        if (const std::unique_ptr<JsonReflect> element = member.newElement()) return ListOf(Reference(*element));
        return Reference(member);
    }

    // A reference to the definition of the record's class, made on first use.
    cJSON* Reference(const JsonReflect& record) {
        const std::string name = record.className();
        if (!cJSON_GetObjectItemCaseSensitive(defs, name.c_str())) {
            cJSON* definition = cJSON_CreateObject();
            cJSON_AddItemToObject(defs, name.c_str(), definition);
            AddMembers(definition, record, cJSON_CreateObject());
        }
        cJSON* reference = cJSON_CreateObject();
        AddString(reference, "$ref", "#/$defs/" + name);
        return reference;
    }

    cJSON* defs;
};

void AppendIndent(int depth, std::string& out) { out.append(static_cast<size_t>(depth) * 2, ' '); }

bool HoldsOnlyScalars(const cJSON* array) {
    for (const cJSON* item = array->child; item; item = item->next)
        if (cJSON_IsObject(item) || cJSON_IsArray(item)) return false;
    return true;
}

// Two spaces per level, one member or item a line; empty containers as {}
// and [], an array of scalars on one line.
void AppendPretty(const cJSON* node, int depth, std::string& out) {
    const bool isObject = cJSON_IsObject(node);
    if (!isObject && !cJSON_IsArray(node)) {
        jsontext::AppendNode(node, out);
        return;
    }
    if (!node->child) {
        out += isObject ? "{}" : "[]";
        return;
    }
    if (!isObject && HoldsOnlyScalars(node)) {
        out += '[';
        for (const cJSON* item = node->child; item; item = item->next) {
            jsontext::AppendNode(item, out);
            if (item->next) out += ", ";
        }
        out += ']';
        return;
    }
    out += isObject ? "{\n" : "[\n";
    for (const cJSON* child = node->child; child; child = child->next) {
        AppendIndent(depth + 1, out);
        if (isObject) {
            jsontext::AppendString(child->string, out);
            out += ": ";
        }
        AppendPretty(child, depth + 1, out);
        out += child->next ? ",\n" : "\n";
    }
    AppendIndent(depth, out);
    out += isObject ? '}' : ']';
}

}  // namespace

std::string RecordSchemaText(const JsonReflect& root, const std::string& title) {
    Node schema = NewObject();
    AddString(schema.get(), "$schema", "https://json-schema.org/draft/2020-12/schema");
    AddString(schema.get(), "title", title);
    Node defs = NewObject();
    Builder builder(defs.get());
    cJSON* properties = cJSON_CreateObject();
    cJSON_AddItemToObject(properties, kSchemaKey, TypeSchema("string"));
    builder.AddMembers(schema.get(), root, properties);
    if (defs->child) cJSON_AddItemToObject(schema.get(), "$defs", defs.release());
    std::string text;
    AppendPretty(schema.get(), 0, text);
    return text + "\n";
}

}  // namespace jsonschema
