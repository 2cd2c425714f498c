/*
 * Reads a parsed tree into a document only after its shape passes.
 */
#include "cJson/TopoDocument.h"

#include <cjson/cJSON.h>

namespace {
bool HasTopoDocumentShape(const cJSON* root) {
    return cJSON_IsObject(root) && cJSON_IsObject(cJSON_GetObjectItem(root, "contents"));
}
}  // namespace

// Without the shape test, a null tree would count as kWhole, since readJson returns true for null.
DocumentRead ReadTopoDocumentTree(TopoDocument& document, const cJSON* tree, ReadObserver* observer) {
    if (!HasTopoDocumentShape(tree)) return DocumentRead::kNothing;
    return document.readJson(tree, false, observer) ? DocumentRead::kWhole : DocumentRead::kPart;
}
