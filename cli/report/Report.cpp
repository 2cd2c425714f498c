/*
 * Builds the compile and diff pages as one string and writes a page to disk. Each builder collects
 * its data in a JsonWriter, turns a topology's modules, ports and connections into arrays, has
 * Graphviz draw it when it is small enough, and hands title, JSON and drawing to the page frame,
 * which does the HTML escaping. Messages and edges refer to modules by position, so they must come
 * from the same topology as the module rows.
 */
#include "report/Report.h"

#include <memory>
#include <unordered_map>

#include "api/Products.h"
#include "report/ReportAssets.h"
#include "report/Sha256.h"
#include "support/Output.h"
#include "support/Platform.h"
#include "tools/Graph.h"
#include "tools/Inspect.h"
#include "tools/JsonWriter.h"
#include "tools/Summary.h"

namespace cli::report {

namespace {

using tools::JsonWriter;

// One module of a topology as the page's tables and panel show it: the
// record's own numbers, its ports, and its cost from the analysis report.
struct ModuleRows {
    std::string modules;  // JSON array, one array per module in list order
    std::string edges;    // JSON array of [source, output, target or -1, input, target id]
};

// The pointer refers to the catalogue entry's own string, so it is good just as long as that entry
// lives; a type without an entry gives an empty name.
const char* TypeName(const ExportModules* catalogue, int type) {
    const ModuleEntry* entry = FindModuleEntry(catalogue, type);
    return entry ? entry->module_name.c_str() : "";
}

// One port as [id, bid, phy_id, int_type, loop flag]. It serves both port lists; outputs pass 0 so
// that both have the same five columns.
template <typename Port>
void WritePort(JsonWriter& json, const Port& port, int loopChecked) {
    json.BeginArray().Int(port.id).Int(port.bid).Int(port.phy_id).Int(port.int_type).Int(loopChecked).EndArray();
}

// reported is null when there is no analysis report, when the report lacks the id, or when an
// earlier module already used the id. The columns are positional: inserting one shifts what a
// reader finds at each later place.
void WriteModule(JsonWriter& json, const jModule& module, const ReportedModule* reported,
                 const ExportModules* catalogue) {
    // [id, type, type name, nid, dsp, cpu or null, link dummy, inputs, outputs]
    json.BeginArray().String(module.id).Int(module.type).String(TypeName(catalogue, module.type));
    json.Int(module.nid).Int(module.dsp_index);
    // An uncosted module gets null, not 0.00, so that it can be told from one that costs nothing.
    if (reported && reported->costed) {
        json.Fixed(reported->cpu, 2);
    } else {
        json.Null();
    }
    json.Bool(reported ? reported->linkDummy : tools::IsLinkDummy(module));
    json.BeginArray();
    for (const auto& port : module.list_port_rx.getVec())
        if (port) WritePort(json, *port, port->loop_checked);
    json.EndArray().BeginArray();
    for (const auto& port : module.list_port_tx.getVec())
        if (port) WritePort(json, *port, 0);
    json.EndArray().EndArray();
}

ModuleRows DescribeModules(const jTopo& topo, const AnalysisReport* report, const ExportModules* catalogue) {
    const tools::ModuleIndex index(topo);
    std::unordered_map<std::string, const ReportedModule*> reported;
    if (report)
        for (const ReportedModule& module : report->modules) reported.emplace(module.id, &module);
    JsonWriter modules;
    modules.BeginArray();
    for (const jModule* module : index.Modules()) {
        const auto found = reported.find(module->id);
        // Records are matched by id alone, so of two modules called "mix" the first takes the
        // reported record and the second goes without, rather than showing the same cost twice.
        const bool first = index.IsFirst(module);
        WriteModule(modules, *module, first && found != reported.end() ? found->second : nullptr, catalogue);
    }
    modules.EndArray();
    JsonWriter edges;
    edges.BeginArray();
    tools::ForEachConnection(index, [&](const tools::PortConnection& connection) {
        edges.BeginArray().Int(static_cast<int64_t>(index.PositionOf(connection.source)));
        edges.Int(static_cast<int64_t>(connection.outputPosition));
        // A position stays exact where ids repeat. A connection without a target module has -1
        // here and still carries the id it asked for.
        edges.Int(connection.target ? static_cast<int64_t>(index.PositionOf(connection.target)) : -1);
        edges.Int(connection.next->id).String(connection.next->m_id).EndArray();
    });
    edges.EndArray();
    return {modules.Text(), edges.Text()};
}

// The positions of the modules of the topology (none: null) that a message's
// text names: its words between spaces, quotes, brackets and punctuation, as
// the library writes ids.
std::vector<size_t> ModulesNamed(const std::string& text, const tools::ModuleIndex* index) {
    std::vector<size_t> named;
    if (!index) return named;
    size_t start = 0;
    const auto isBreak = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '\'' || c == '"' || c == '(' ||
               c == ')' || c == '[' || c == ']' || c == ':' || c == '#';
    };
    // Runs one step past the last character, so that the last word is closed without a separator
    // after it.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text[i])) continue;
        if (i > start) {
            // A full stop may end a sentence or belong to an id, so trailing ones come off one by
            // one, and just while the word names no module: "mix.1." with a module "mix.1" loses
            // one dot.
            std::string word = text.substr(start, i - start);
            while (!word.empty() && word.back() == '.' && !index->Find(word)) word.pop_back();
            if (const jModule* module = index->Find(word)) named.push_back(index->PositionOf(module));
        }
        start = i + 1;
    }
    return named;
}

// Each row is [level, code, text, [module positions]]. Without an index the positions stay empty,
// but the message is still written.
void WriteMessages(JsonWriter& json, const api::CompileResult& result, const tools::ModuleIndex* index) {
    json.BeginArray();
    for (const api::CallMessage& message : result.messages) {
        // A warning that follows from the product's own rules is a note, as compile prints it.
        json.BeginArray().String(message.byProductRules ? "note" : LevelName(message.level));
        json.Int(message.code).String(message.text).BeginArray();
        for (size_t position : ModulesNamed(message.text, index)) json.Int(static_cast<int64_t>(position));
        json.EndArray().EndArray();
    }
    if (result.findings) {
        // Findings share the message layout: code 0, the file before the text, and the pointer in
        // brackets when there is one, as in "a.json: text [/x]".
        for (const checks::Finding& finding : *result.findings) {
            json.BeginArray().String(finding.level == checks::FindingLevel::kError ? "error" : "warning");
            json.Int(0).String(finding.file + ": " + finding.text + (finding.pointer.empty() ? "" : " [" + finding.pointer + "]"));
            json.BeginArray();
            if (const jModule* module = finding.module && index ? index->Find(*finding.module) : nullptr)
                json.Int(static_cast<int64_t>(index->PositionOf(module)));
            json.EndArray().EndArray();
        }
    }
    json.EndArray();
}

void WriteLoops(JsonWriter& json, const AnalysisReport& report) {
    json.BeginArray();
    for (const ReportedLoopCut& cut : report.loopsCut) {
        json.BeginObject().Field("module", cut.module).Field("input", cut.input).Field("source", cut.source);
        json.Field("source_output", cut.sourceOutput).Key("via").BeginArray();
        for (const std::string& id : cut.via) json.String(id);
        json.EndArray().Key("path").BeginArray();
        for (const std::string& id : cut.path) json.String(id);
        json.EndArray().EndObject();
    }
    json.EndArray();
}

// The SVG of dot's drawing without its XML prolog, ready to stand inside
// the page; empty with the reason when there is none.
std::string Drawing(const std::string& dotProgram, const std::string& dotText, size_t modules, std::string& reason) {
    if (modules > kDrawingLimit) {
        reason = "large";
        return "";
    }
    if (dotProgram.empty()) {
        reason = "no_dot";
        return "";
    }
    std::string svg;
    std::string problem;
    if (!tools::RenderDot(dotProgram, dotText, tools::GraphFormat::kSvg, "", svg, problem)) {
        reason = problem;
        return "";
    }
    // What stands before the svg element, such as an XML declaration and a doctype, has no place
    // inside an HTML body.
    const size_t start = svg.find("<svg");
    return start == std::string::npos ? "" : svg.substr(start);
}

// The page around the data: the policy that allows the built-in script and
// style by their hashes and nothing from anywhere.
std::string Page(const std::string& title, const std::string& data, const std::string& drawing) {
    // The hashes must cover the exact bytes inside the elements, so the same two strings are
    // hashed and inserted. Even a line break added before the script's text would make the browser
    // refuse to run it.
    const std::string script = kReportScript;
    const std::string style = kReportStyle;
    std::string html;
    html.reserve(data.size() + drawing.size() + script.size() + style.size() + 2048);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
            CspHash(script) + "; style-src " + CspHash(style) +
            "; img-src 'none'; connect-src 'none'; form-action 'none'; base-uri 'none'\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + HtmlText(title) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
    html += "<noscript><p>This report needs JavaScript to show its tables.</p></noscript>\n";
    // The JSON type makes this a data block that the browser does not run, so it needs no hash in
    // the policy.
    html += "<script type=\"application/json\" id=\"report-data\">" + EmbeddedJson(data) + "</script>\n";
    html += "<template id=\"report-drawing\">" + drawing + "</template>\n";
    html += "<script>" + script + "</script>\n</body>\n</html>\n";
    return html;
}

std::string Analyser(int productType, int subtype) {
    const ProductRow* row = FindProductRow(productType, subtype);
    return row ? AnalyserClassName(row->analyser) : "none";
}

}  // namespace

std::string EmbeddedJson(const std::string& json) {
    std::string safe;
    safe.reserve(json.size() + json.size() / 16);
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') {
            safe += "\\u003c";
        } else if (c == '>') {
            safe += "\\u003e";
        } else if (c == '&') {
            safe += "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // U+2028 is the three bytes E2 80 A8 in UTF-8; the loop's own step takes the first and
            // this skips the other two.
            i += 2;
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string HtmlText(const std::string& text) {
    std::string safe;
    for (char c : text) {
        switch (c) {
            case '<': safe += "&lt;"; break;
            case '>': safe += "&gt;"; break;
            case '&': safe += "&amp;"; break;
            case '"': safe += "&quot;"; break;
            case '\'': safe += "&#39;"; break;
            default: safe += c;
        }
    }
    return safe;
}

// input.result must be set. The sections depend on how far the call came: module rows, edges and
// drawing need an analysed topology, loops need an analysis report, and the image section needs a
// non-empty image.
std::string CompileReportHtml(const CompileReportInput& input) {
    const api::CompileResult& result = *input.result;
    const jTopo* analysed = result.analysed ? api::FirstTopology(*result.analysed) : nullptr;
    const AnalysisReport* report = result.report.analysed ? &result.report : nullptr;
    const size_t moduleCount = analysed ? analysed->list_module.getVec().size() : 0;

    JsonWriter json;
    json.BeginObject().Field("kind", "compile");
    json.Key("files").BeginObject().Field("topology", input.topology).Field("resource", input.resource);
    json.Field("output", input.output).EndObject();
    json.Key("product").BeginObject().Field("type", input.productType).Field("subtype", input.subtype);
    json.Field("analyser", Analyser(input.productType, input.subtype)).EndObject();
    json.Field("result", result.result).Field("errors", input.errors).Field("warnings", input.warnings);
    json.Field("cpu_budget", PrintedCpuBudget()).Field("full", moduleCount <= kFullPageLimit);
    json.Field("full_limit", kFullPageLimit);
    tools::CompileSummary summary;
    std::string problem;
    json.Key("summary");
    // The tests run left to right, so a summary is tried just for a successful call that wrote its
    // output. When an earlier test stops it, problem stays empty and the fallback reason below is
    // used.
    if (result.result == 0 && result.outputWritten && tools::SummariseCompile(result, input.output, summary, problem)) {
        const std::string text = tools::SummaryJson(summary);  // {"summary":{...}}
        // The prefix {"summary": is 11 characters and one closing brace ends the text, so 12 go in
        // total: {"summary":{}} has 14 and leaves the 2 of {}. A change in SummaryJson's spacing
        // would break this cut.
        json.Raw(text.substr(11, text.size() - 12));
    } else {
        json.Null();
        json.Field("no_summary", problem.empty() ? "the call wrote no analysed topology" : problem);
    }
    const std::unique_ptr<tools::ModuleIndex> index = analysed ? std::make_unique<tools::ModuleIndex>(*analysed) : nullptr;
    json.Key("messages");
    WriteMessages(json, result, index.get());
    if (analysed) {
        const ModuleRows rows = DescribeModules(*analysed, report, input.catalogue);
        json.Key("modules").Raw(rows.modules).Key("edges").Raw(rows.edges);
    }
    if (report) {
        json.Key("loops");
        WriteLoops(json, *report);
    }
    if (!result.Image().empty()) {
        const tools::Inspection inspection = tools::InspectImage(result.Image().data(), result.Image().size());
        json.Key("image").Raw(tools::InspectionJson(inspection, "flowchart.db"));
    }
    std::string drawing;
    if (analysed && moduleCount > 0) {
        tools::GraphInputs inputs;
        inputs.costs = report;
        inputs.catalogue = input.catalogue;
        std::string reason;
        // Checked before the call, since GraphDot in its arguments would otherwise build the dot
        // text of a large topology for nothing.
        if (moduleCount <= kDrawingLimit)
            drawing = Drawing(input.dotProgram, tools::GraphDot(*analysed, inputs), moduleCount, reason);
        else
            reason = "large";
        if (drawing.empty()) json.Field("no_drawing", reason);
    }
    json.Field("drawing_limit", kDrawingLimit);
    json.EndObject();
    return Page("mervane compile: " + input.topology, json.Text(), drawing);
}

// changes and summary must be set; either topology may be null. Side B gets rows, edges and a
// drawing, side A just its module rows. No analysis report is passed on, so the cost column is
// null on both.
std::string DiffReportHtml(const DiffReportInput& input) {
    JsonWriter json;
    json.BeginObject().Field("kind", "diff");
    json.Key("diff").Raw(tools::DiffJson(*input.changes, *input.summary, input.kind, input.pathA, input.pathB));
    json.Field("cpu_budget", PrintedCpuBudget());
    std::string drawing;
    if (input.topoB) {
        const ModuleRows rows = DescribeModules(*input.topoB, nullptr, input.catalogueB);
        json.Key("modules").Raw(rows.modules).Key("edges").Raw(rows.edges);
        const size_t moduleCount = input.topoB->list_module.getVec().size();
        tools::GraphInputs inputs;
        inputs.catalogue = input.catalogueB;
        std::string reason;
        if (moduleCount <= kDrawingLimit)
            drawing = Drawing(input.dotProgram, tools::GraphDot(*input.topoB, inputs), moduleCount, reason);
        else
            reason = "large";
        if (drawing.empty()) json.Field("no_drawing", reason);
    }
    if (input.topoA) {
        const ModuleRows rows = DescribeModules(*input.topoA, nullptr, nullptr);
        json.Key("modules_a").Raw(rows.modules);
    }
    json.Field("drawing_limit", kDrawingLimit);
    json.EndObject();
    return Page("mervane diff: " + input.pathA + " " + input.pathB, json.Text(), drawing);
}

// The path is converted first, and one that cannot be converted fails before the file is touched.
// Problems quote the path as the caller gave it, not the converted form.
bool WriteReport(const std::string& path, const std::string& html, std::string& problem) {
    std::string libraryPath;
    if (!LibraryPath(path, libraryPath)) {
        problem = "the system code page cannot spell the path '" + path + "'";
        return false;
    }
    if (ReplaceFileContent(libraryPath, html.data(), html.size()) == ReplaceResult::kReplaced) return true;
    problem = "cannot write the report " + path;
    return false;
}

}  // namespace cli::report
