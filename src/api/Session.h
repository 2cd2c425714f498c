// The session API: one compile or one check of a topology document, as the
// tools ask for them. Compile wraps the library's call, the sequence of the
// exported `mervane` (the log truncated as the analyser is made, messages as
// they come, the image built from the output file read back, flowchart.db
// read back for the simulation), and returns what the call read and wrote
// besides, so that no caller reads a file of the call again. Check serves
// `mervane validate`: each file is read once and parsed once. Internal to
// the library's tools (it is not exported); it never changes the process's
// working folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/Documents.h"
#include "checks/DocumentChecks.h"

namespace api {

// A file given by its path (in the library's code page), or a text held in
// memory. A text goes to a private file for the call, so that the call reads
// the same file it would read from a path. `name` is what the findings and
// the problems of Check call it: the path when empty.
struct Source {
    std::string path;
    std::optional<std::string> text;
    std::string name;

    static Source File(std::string path, std::string name = "") {
        return {std::move(path), std::nullopt, std::move(name)};
    }
    static Source Text(std::string text, std::string name = "(text)") {
        return {std::string(), std::move(text), std::move(name)};
    }
    const std::string& Name() const { return name.empty() ? path : name; }
};

// One message of a call, as the callback of the exported call receives it.
struct CallMessage {
    int level = 0;
    int code = 0;
    std::string text;
    // A warning that follows from the product's own rules (RuleNotes): the
    // tools show it as a note and count it as no warning. Level, code and
    // text stay the library's.
    bool byProductRules = false;
};

struct CompileRequest {
    Source topology;
    Source resource;
    int productType = 0;
    int subtype = 0;
    // The file the analysed topology goes to; empty: a private file (the
    // text is in the result all the same).
    std::string output;
    // The folder of the call's own files, dsplog.txt and flowchart.db; empty:
    // the current folder.
    std::string callFolder;
    // The findings of checks::CheckTopology on the document as the call read it.
    bool withFindings = false;
    // The text of the analysed topology in the result (outputText); a caller
    // that has the file, or the records, may do without it.
    bool withOutputText = true;
    // The info messages (level 2) among the result's messages, and the text
    // of dsplog.txt (log): a large topology logs a line or more per module,
    // which a caller that takes the messages as they come (onMessage hears
    // every one all the same) or reads no log need not keep.
    bool withInfoMessages = true;
    bool withLog = true;
    // Each message as it comes; may be empty.
    std::function<void(const CallMessage&)> onMessage;
    // The topology as the call read it, before the analysis changes it; not
    // called when the call stops before it reads the topology, nor when the
    // text holds no topology document.
    std::function<void(const TopoDocument&)> onTopologyRead;
};

struct CompileResult {
    int result = -1;  // what the exported call returns
    std::vector<CallMessage> messages;  // in order; the info messages when asked for
    // Whether the call read the topology (the callback above ran).
    bool topologyRead = false;
    // The analysed topology: written by this call, its text (when asked for),
    // and the records as the image phase read them back (null when it read
    // none).
    bool outputWritten = false;
    std::string outputText;
    std::unique_ptr<TopoDocument> analysed;
    DocumentRead analysedRead = DocumentRead::kNothing;
    // flowchart.db: written by this call; its bytes are report.image.
    bool imageWritten = false;
    // dsplog.txt: opened (so truncated) by this call, and the text it took
    // (when asked for).
    bool logWritten = false;
    std::string log;
    // What the analysis placed where, and the image bytes.
    AnalysisReport report;
    // Of report.leftOut, the modules that the product removes by its own
    // rules (RemovesByOwnRules), in the same order; they are no fault of the
    // document.
    std::vector<std::string> leftOutByOwnRules;
    std::optional<checks::Findings> findings;  // when asked for and the topology was read

    const std::vector<uint8_t>& Image() const { return report.image; }
};

CompileResult Compile(const CompileRequest& request);

struct CheckRequest {
    Source topology;
    std::optional<Source> resource;  // none: no resource checks
    // With a resource: the product whose in-memory analysis adds its
    // findings (see api/Products.h).
    std::optional<std::pair<int, int>> product;  // type, subtype
};

struct CheckResult {
    // The topology as read and parsed: its text, tree and document.
    checks::ParsedTopology topology;
    checks::Findings findings;
    // The catalogue of the resource file, when one was given and it read.
    std::unique_ptr<ExportModules> catalogue;
    // The in-memory analysis for the product, when it ran.
    std::optional<AnalysisReport> report;
};

CheckResult Check(const CheckRequest& request);

}  // namespace api
