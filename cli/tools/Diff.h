// `mervane diff`: what changed between two analysed topology documents or
// two flowchart images: a summary for people (tools/DiffSummary.h), every
// change one a line (--all), or one JSON document with both, in an order
// that depends only on the two inputs.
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

// What a change means to a person reading the summary: a module that moved
// DSP or came or went, or one of the kinds that follow from such a change
// (numbers and physical ports handed out again, the order, the wiring
// through link dummies,
// the routes, the image's own checksum and length), or anything else.
enum class ChangeClass {
    kOther,
    kMove,           // a module's dsp
    kModuleAdded,    // a module that is no link dummy
    kModuleRemoved,
    kBufferNumber,   // a port's bid, a DSP's buffer count
    kModuleNumber,   // nid, an image record's number
    kPhysicalPort,   // a port's phy_id and int_type
    kOrder,          // a module's place in the list
    kConnection,     // a connection of a module that is no link dummy
    kLinkDummy,      // anything of a dummy module that carries a link between DSPs
    kRoute,          // an entry of list_route
    kImageWhole,     // the image's length, CRC and module count
};

struct Change {
    DiffSubject subject;
    std::string field;  // empty when the subject itself is added or removed
    ChangeKind kind = ChangeKind::kChanged;
    DiffValue before;  // kChanged only
    DiffValue after;
    ChangeClass meaning = ChangeClass::kOther;
};

std::vector<Change> DiffDocuments(const TopoDocument& a, const TopoDocument& b);
// Records are matched by module id when both analysed documents are given
// (through the module numbers, nid), otherwise by the longest run of records
// alike in every field but their numbers and buffers.
std::vector<Change> DiffImages(const flowchart::DecodedImage& a, const flowchart::DecodedImage& b,
                               const jTopo* documentA = nullptr, const jTopo* documentB = nullptr);

// One change as a line ending in a line break: SUBJECT: FIELD BEFORE -> AFTER.
std::string ChangeLine(const Change& change);
// One line per change, each ending in a line break; nothing for no change.
std::string DiffText(const std::vector<Change>& changes);

class JsonWriter;
// One change as a JSON object.
void WriteChange(JsonWriter& json, const Change& change);

struct DiffSummary;
// One line of JSON without line end; `kind` is "documents" or "images".
std::string DiffJson(const std::vector<Change>& changes, const DiffSummary& summary, const std::string& kind,
                     const std::string& pathA, const std::string& pathB);

// `mervane diff A B [--all] [--json] [--resource FILE | --resource-a FILE --resource-b FILE]
// [--document-a FILE --document-b FILE]`: exit 0 same, 1 different, 2 trouble.
int RunDiff(const std::vector<std::string>& args, Io& io);

}  // namespace cli::tools
