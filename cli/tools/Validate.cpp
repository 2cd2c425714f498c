// mervane validate: the library's document checks, printed as lines of text
// or as one JSON document.
#include "tools/Validate.h"

#include <utility>

#include "Args.h"
#include "Commands.h"
#include "tools/ToolCommands.h"
#include "Output.h"
#include "entry/FileAccess.h"
#include "api/InMemoryAnalysis.h"
#include "api/Products.h"
#include "entry/ExportModules.h"
#include "tools/JsonWriter.h"
#include "tools/TopoView.h"
#include "topo/AnalysisReport.h"

namespace cli::tools {

using checks::Finding;
using checks::FindingLevel;
using checks::Findings;
using checks::ParsedTopology;

namespace {

std::string Quoted(const std::string& text) { return "\"" + PrintableId(text) + "\""; }

std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

size_t CountOf(const Findings& findings, FindingLevel level) {
    size_t count = 0;
    for (const Finding& finding : findings) count += finding.level == level;
    return count;
}

const char* LevelWord(FindingLevel level) { return level == FindingLevel::kError ? "error" : "warning"; }

}  // namespace

std::string FindingsText(const Findings& findings) {
    std::string text;
    for (const Finding& finding : findings) {
        text += finding.file + ": " + LevelWord(finding.level) + ": " +
                (finding.pointer.empty() ? std::string("(whole file)") : PrintableId(finding.pointer));
        if (finding.module) text += " (module " + Quoted(*finding.module) + ")";
        text += ": " + finding.text + "\n";
    }
    text += Counted(CountOf(findings, FindingLevel::kError), "error", "errors") + ", " +
            Counted(CountOf(findings, FindingLevel::kWarning), "warning", "warnings") + "\n";
    return text;
}

std::string FindingsJson(const Findings& findings) {
    JsonWriter json;
    json.BeginObject().Key("findings").BeginArray();
    for (const Finding& finding : findings) {
        json.BeginObject()
            .Field("level", LevelWord(finding.level))
            .Field("file", finding.file)
            .Field("pointer", finding.pointer);
        if (finding.module) json.Field("module", *finding.module);
        json.Field("text", finding.text).EndObject();
    }
    json.EndArray()
        .Field("errors", CountOf(findings, FindingLevel::kError))
        .Field("warnings", CountOf(findings, FindingLevel::kWarning))
        .EndObject();
    return json.Text() + "\n";
}

// ---------------------------------------------------------------------------
// The command.

namespace {

std::string ValidateHelp() {
    return
    "Usage: mervane validate TOPOLOGY [--resource FILE] [--product TYPE [--subtype N]]\n"
    "                        [--json]\n"
    "\n"
    "Checks a topology document without compiling it: no file is written. Each\n"
    "finding names its file, its place as a JSON Pointer\n"
    "and, inside a module, the module's id:\n"
    "  - keys that no field has (with the nearest key as a suggestion), keys in\n"
    "    another letter case, keys given twice;\n"
    "  - values of another kind than the field's, values that the reading turns\n"
    "    into another number, and values of a shape that stops the reading;\n"
    "  - connections to a missing module or to an input the target does not\n"
    "    have, two connections into one input, ids used twice, ids of the\n"
    "    modules that the analysis adds;\n"
    "  - a document without a topology or without modules, a buffer_num that\n"
    "    is not 0, text after the document, texts that a zero character cuts;\n"
    "  - with --resource: the resource file's own keys and values, and module\n"
    "    types missing from its catalogue;\n"
    "  - with --product (needs --resource): the product is checked, and the\n"
    "    analysis runs in memory: a DSP's CPU load above the budget of " + std::to_string(PrintedCpuBudget()) +
    ", the\n"
    "    total load above what the product's DSPs hold, and each loop that the\n"
    "    analysis will cut, with its path (warnings); each module that the\n"
    "    analysis leaves out and each error that it reports (errors).\n"
    "Errors are what the call reports as an error or drops without a word;\n"
    "warnings are what it accepts but may not be meant.\n"
    "\n"
    "Options:\n"
    "  --resource FILE      DSP resource file: the module catalogue\n"
    "  --product TYPE       product type code (see 'mervane products')\n"
    "  --subtype N          product subtype (default 0)\n"
    "  --json               print the findings as one JSON object\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 no error (warnings allowed), 1 errors, 2 usage error.\n";
}

const std::vector<OptionSpec> kValidateOptions = {
    {"resource", 0, true}, {"product", 0, true}, {"subtype", 0, true}, {"json", 0, false}};

struct ValidateOptions {
    std::string topology;
    std::string resource;  // empty: none
    bool withProduct = false;
    int productType = 0;
    int subtype = 0;
    bool json = false;
};

// Empty when the arguments make a check, else the problem to report.
std::string ReadOptions(const std::vector<std::string>& args, ValidateOptions& options) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, kValidateOptions, parsed, problem)) return problem;
    if (parsed.positionals.empty()) return "no topology file given";
    if (parsed.positionals.size() > 1) return "one topology file only, got also '" + parsed.positionals[1] + "'";
    options.topology = parsed.positionals[0];
    options.resource = parsed.Value("resource");
    if (parsed.Has("resource") && options.resource.empty()) return "--resource wants a file";
    options.json = parsed.flags.count("json") > 0;
    if (parsed.Has("subtype") && !parsed.Has("product")) return "--subtype needs --product";
    if (!parsed.Has("product")) return "";
    if (!parsed.Has("resource")) return "--product needs --resource FILE";
    if (!ParseInt(parsed.Value("product"), options.productType))
        return "--product wants an integer, got '" + parsed.Value("product") + "'";
    if (parsed.Has("subtype") && !ParseInt(parsed.Value("subtype"), options.subtype))
        return "--subtype wants an integer, got '" + parsed.Value("subtype") + "'";
    if (!api::ProductSettingsOf(options.productType, options.subtype))
        return "unsupported product type " + std::to_string(options.productType) + " (see 'mervane products')";
    options.withProduct = true;
    return "";
}

Finding FileError(const std::string& file, const std::string& text) {
    return {FindingLevel::kError, file, "", std::nullopt, text};
}

Findings Validate(const ValidateOptions& options) {
    Findings findings;
    std::string text, problem;
    if (!ReadWholeFile(options.topology, text, problem)) {
        findings.push_back(FileError(options.topology, problem));
        return findings;
    }
    ParsedTopology topology;
    checks::ParseTopology(topology, options.topology, std::move(text));
    findings = checks::CheckTopology(topology);
    if (options.resource.empty()) return findings;

    // The catalogue is read as the call reads it.
    ExportModules catalogue;
    bool parseFailed = false;
    if (catalogue.LoadFile(options.resource, &parseFailed) == 0) {
        findings.push_back(FileError(options.resource, "missing, unreadable or empty: the call stops at once "
                                                       "(\"dsp resource file unfound.\")"));
        return findings;
    }
    std::string resourceText;
    ReadTextFile(options.resource, resourceText);
    const Findings resourceFindings = checks::CheckResourceText(options.resource, resourceText);
    findings.insert(findings.end(), resourceFindings.begin(), resourceFindings.end());
    if (parseFailed && resourceFindings.empty())
        findings.push_back(FileError(options.resource, "the reading of the catalogue stops early"));
    const Findings catalogueFindings = checks::CheckCatalogue(topology, catalogue, options.resource);
    findings.insert(findings.end(), catalogueFindings.begin(), catalogueFindings.end());
    if (options.withProduct) {
        AnalysisReport report;
        // Nothing to add when the analysis gives nothing: the checks above
        // say why the document does not read.
        if (AnalyseInMemory(options.productType, options.subtype, topology.text, catalogue, nullptr, report)) {
            const Findings analysis = checks::CheckAnalysis(topology, report, options.productType);
            findings.insert(findings.end(), analysis.begin(), analysis.end());
        }
    }
    return findings;
}

}  // namespace

int ValidateCommand(const std::vector<std::string>& args, Io& io) {
    if (AsksForHelp(args)) {
        io.out << ValidateHelp();
        return kExitOk;
    }
    ValidateOptions options;
    const std::string problem = ReadOptions(args, options);
    if (!problem.empty()) return UsageError(io, "validate", problem);
    const Findings findings = Validate(options);
    io.out << (options.json ? FindingsJson(findings) : FindingsText(findings));
    for (const Finding& finding : findings)
        if (finding.level == FindingLevel::kError) return kExitFailure;
    return kExitOk;
}

}  // namespace cli::tools
