// The report page: one self-contained HTML file of a compile or of a
// comparison, for a person to open in a browser. Everything it shows is the
// JSON that the text and --json outputs are made of (the compile summary, the
// diff and its summary, the inspected image), the analysed records and the
// call's messages, embedded as data; the page's own script and style
// (report.js, report.css beside this file) are built in and allowed by
// their hashes in the page's Content-Security-Policy, which forbids every
// network request. Callable from any host that has the session API's result
// (the command line, and a language binding).
#pragma once

#include <string>
#include <vector>

#include "api/Session.h"
#include "tools/Diff.h"
#include "tools/DiffSummary.h"

namespace cli::report {

// Above this many modules the page holds the overview, the messages, a paged
// module table and the DSP-level picture only.
constexpr size_t kFullPageLimit = 5000;
// Above this many modules no Graphviz drawing of the whole topology is
// embedded (it would outgrow the page and the browser); each DSP's own
// picture is drawn by the page.
constexpr size_t kDrawingLimit = 600;

struct CompileReportInput {
    const api::CompileResult* result = nullptr;
    std::string topology;  // the files as the user named them
    std::string resource;
    std::string output;
    int productType = 0;
    int subtype = 0;
    // The counts of compile's "done" line.
    int errors = 0;
    int warnings = 0;
    // The resource file's catalogue, for the module type names; may be null.
    const ExportModules* catalogue = nullptr;
    // Graphviz's dot, empty when it is not installed: no picture then.
    std::string dotProgram;
};

std::string CompileReportHtml(const CompileReportInput& input);

struct DiffReportInput {
    const std::vector<tools::Change>* changes = nullptr;
    const tools::DiffSummary* summary = nullptr;
    std::string kind;  // "documents" or "images"
    std::string pathA;
    std::string pathB;
    const jTopo* topoA = nullptr;  // may be null (images without documents)
    const jTopo* topoB = nullptr;
    const ExportModules* catalogueB = nullptr;
    std::string dotProgram;
};

std::string DiffReportHtml(const DiffReportInput& input);

// JSON text made safe inside an HTML <script> element: <, >, & and the line
// separators U+2028 and U+2029 as \u escapes (they occur only in strings).
std::string EmbeddedJson(const std::string& json);
// Text for HTML content or a quoted attribute.
std::string HtmlText(const std::string& text);

// Writes the page to path (atomically, as the tools write outputs). False
// with a one-line problem.
bool WriteReport(const std::string& path, const std::string& html, std::string& problem);

}  // namespace cli::report
