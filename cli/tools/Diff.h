// `mervane diff`: what changed between two analysed topology documents or
// two flowchart images, one change per line (or one JSON document), in an
// order that depends only on the two inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Io.h"
#include "api/Documents.h"
#include "flowchart/FlowchartImage.h"

namespace cli::tools {

// A value on one side of a change: a number, a text, or nothing (the side
// does not have the field).
struct DiffValue {
    enum class Kind { kNone, kNumber, kText };
    Kind kind = Kind::kNone;
    int64_t number = 0;
    std::string text;
    bool hex = false;  // a number shown in hexadecimal (CRCs)

    static DiffValue Number(int64_t value, bool hex = false);
    static DiffValue Text(std::string value);
    bool operator==(const DiffValue& other) const;
    bool operator!=(const DiffValue& other) const { return !(*this == other); }
};

enum class ChangeKind { kChanged, kAdded, kRemoved };

// What a change is about. The text form names it "document", "topology",
// "image", "header", "dsp N", "module ID" (an image's module by its number),
// or "route dest D source S".
struct DiffSubject {
    enum class Kind { kDocument, kTopology, kImage, kHeader, kDsp, kModule, kRoute };
    Kind kind = Kind::kDocument;
    DiffValue module;     // kModule: the id, or the image's module number
    size_t occurrence = 1;  // kModule: the n-th module of that id or number
    int dsp = 0;          // kDsp
    int64_t dest = 0;     // kRoute
    int64_t source = 0;   // kRoute
};

struct Change {
    DiffSubject subject;
    std::string field;  // empty when the subject itself is added or removed
    ChangeKind kind = ChangeKind::kChanged;
    DiffValue before;  // kChanged only
    DiffValue after;
};

std::vector<Change> DiffDocuments(const TopoDocument& a, const TopoDocument& b);
std::vector<Change> DiffImages(const flowchart::DecodedImage& a, const flowchart::DecodedImage& b);

// One line per change, each ending in a line break; nothing for no change.
std::string DiffText(const std::vector<Change>& changes);
// One line of JSON without line end; `kind` is "documents" or "images".
std::string DiffJson(const std::vector<Change>& changes, const std::string& kind, const std::string& pathA,
                     const std::string& pathB);

// `mervane diff A B [--json]`: exit 0 same, 1 different, 2 trouble.
int RunDiff(const std::vector<std::string>& args, Io& io);

}  // namespace cli::tools
