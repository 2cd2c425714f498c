// The checks of a topology document (and of a resource file) that need no
// compile. Each finding names its file, its place as a JSON Pointer and,
// inside a module, the module's id.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonText.h"
#include "checks/FieldCheck.h"

class ExportModules;
class ModuleIndex;
struct AnalysisReport;

namespace checks {

// Error: what the call reports as an error or drops without a word.
// Warning: what the call accepts, or handles in a way that may not be meant.
enum class FindingLevel { kError, kWarning };

struct Finding {
    FindingLevel level;
    std::string file;
    std::string pointer;                // RFC 6901; "" for the whole file
    std::optional<std::string> module;  // the id of the module the place is in
    std::string text;
    // Where the pointer's value stands in the file's text, both from 1; 0
    // when no value of the text is the place (see PlaceFindings).
    size_t line = 0;
    size_t column = 0;
};
using Findings = std::vector<Finding>;

// A topology text as read, held elsewhere: by a ParsedTopology, or by the
// call while it reads its topology file.
struct TopologyView {
    const std::string& file;  // the name the findings give
    const std::string& text;
    const cJSON* tree;  // null when the text is no JSON
    const TopoDocument& document;
    DocumentRead read;
    const FieldCheck& fields;  // what the reading noted
    size_t parsedEnd;          // the offset just after the parsed value
};

// A topology text, parsed and read as the call reads it.
struct ParsedTopology {
    std::string file;
    std::string text;
    jsontext::Tree tree{nullptr, nullptr};
    TopoDocument document;
    DocumentRead read = DocumentRead::kNothing;
    FieldCheck fields;  // what the reading noted
    size_t parsedEnd = 0;  // the offset just after the parsed value

    operator TopologyView() const { return {file, text, tree.get(), document, read, fields, parsedEnd}; }
};

void ParseTopology(ParsedTopology& topology, std::string file, std::string text);

// Keys, kinds, values, the shape of the document, connections and ids.
Findings CheckTopology(const TopologyView& topology);
// The keys, kinds and values of a resource file text, parsed into tree (null
// when it did not parse) up to parsedEnd, from what its reading noted
// (CheckDepth::kEverything).
Findings CheckResource(const std::string& file, const std::string& text, const cJSON* tree, size_t parsedEnd,
                       const FieldCheck& fields);
// Module types that the catalogue does not list.
Findings CheckCatalogue(const TopologyView& topology, const ExportModules& catalogue, const std::string& resourceFile);
// What only the analysis for a product knows, from the report of that
// analysis of the same text (the document of the view as read, not as
// analysed): the total CPU load against the product's DSPs and budget, the
// loops it will cut with the path of each, the modules it leaves out but for
// those it removes by its own rules, and its own errors.
Findings CheckAnalysis(const TopologyView& topology, const AnalysisReport& report, int productType, int subtype);

// The modules of a topology (as read, before any analysis) that an analysis
// which removes modules by its own rules (RemovesByOwnRules) leaves out: the
// AEC reference modules (type 20), whose connections it moves onto AEC
// inputs, the AEC sources (type 5), which start no ordering there, and
// everything downstream of them. What the other modules feed is reached, and
// so never left out; only the modules left out are the rules' doing.
std::set<std::string> RemovedByOwnRules(const std::vector<std::shared_ptr<jModule>>& modules);
// The same over an index of the modules.
std::set<std::string> RemovedByOwnRules(const ModuleIndex& index);

}  // namespace checks
