// The warnings of a call that follow from the product's own rules and not
// from what the document asks: the tools print them as notes and do not
// count them as warnings. The library's messages themselves stay as they
// are, in the callback, the log and the tools' JSON.
//
// One warning is such: the flowchart record of a module that the analysis
// adds, cut to fit because the wiring gives the module more ports in a list
// than its count says (the AEC stage of one pipeline appends four inputs
// beyond the count of its dummy, which nothing feeds). A cut of a record the
// document wrote, and a count that does not fit its byte, whoever set it,
// stay warnings: there the image loses what was meant.
#pragma once

#include <set>
#include <string>

#include "cJson/TopoDocument.h"

namespace api {

class RuleNotes {
public:
    // The document as the call read it, before the analysis adds to it. A
    // module of its first topology under an id that the analysis gives a
    // module it adds takes that module's place, and stays the document's.
    void TopologyRead(const TopoDocument& document);

    // Whether the message, the call's next, is a warning that follows from
    // the product's own rules.
    bool FollowsFromRules(int level, int code, const std::string& text);

private:
    std::set<std::string> documentAddedIds;  // the document's modules under an added module's id
    std::set<std::string> countsCut;         // modules whose count did not fit its byte, so far
};

}  // namespace api
