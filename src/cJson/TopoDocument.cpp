#include "cJson/TopoDocument.h"

#include "cJson/json/JsonElement.h"

bool IsTopoDocumentText(const std::string& text) {
    const JsonElement root(text);
    return root.isObject() && root.get("contents").isObject();
}
