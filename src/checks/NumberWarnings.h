// The field checks of the topology document and of the resource file, made
// by their own reading, and the warnings for the number changes.
#pragma once

#include <string>

#include "cJson/TopoDocument.h"
#include "checks/FieldCheck.h"

class ITopo;

// Observers that name the findings of a topology document (read from the top
// of its tree) and of a resource file.
FieldObserver TopologyFieldObserver(CheckDepth depth);
FieldObserver ResourceFieldObserver(CheckDepth depth);

// Reads a topology document from the tree of text (null when it did not
// parse) and checks it on the way. A text that is no document reads nothing
// and changes nothing; its keys are still checked for kEverything.
DocumentRead ReadTopologyChecked(TopoDocument& document, const std::string& text, const cJSON* tree,
                                 CheckDepth depth, FieldCheck& check);

// What the observer of a topology read found; a read of nothing (a text that
// is no document) changes nothing, but its keys are still checked for
// kEverything.
FieldCheck FinishTopologyCheck(FieldObserver& observer, DocumentRead read, const std::string& text, const cJSON* tree);

// The number changes of a topology document text, for the topologies that
// its reading keeps, and of a resource file text, for the catalogue entries
// that its reading keeps.
NumberChanges TopologyNumberChanges(const std::string& text);
NumberChanges ResourceNumberChanges(const std::string& text);
// One warning for each change.
void ReportNumberChanges(ITopo& analyser, const NumberChanges& changes);
