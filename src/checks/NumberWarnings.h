// The number fields of the topology document and of the resource file that
// the reading turns into another number, and their warnings.
#pragma once

#include <string>

#include "cJson/json/NumberFields.h"

class ITopo;

// The changes of a topology document text, for the topologies that its
// reading keeps.
NumberChanges TopologyNumberChanges(const std::string& text);
// The same for a text already parsed into tree (null when it did not parse).
NumberChanges TopologyNumberChangesIn(const std::string& text, const cJSON* tree);
// The changes of a resource file text, for the catalogue entries that its
// reading keeps.
NumberChanges ResourceNumberChanges(const std::string& text);
// The same for a text already parsed into tree (null when it did not parse).
NumberChanges ResourceNumberChangesIn(const std::string& text, const cJSON* tree);
// The number changes and the notes on keys, kinds and shape of a topology
// document text from the top of its tree, and of a resource file text (for a
// tree of null, nothing).
FieldCheck CheckTopologyFields(const std::string& text, const cJSON* tree);
FieldCheck CheckResourceFields(const std::string& text, const cJSON* tree);
// One warning for each change.
void ReportNumberChanges(ITopo& analyser, const NumberChanges& changes);
