// mervane validate: the library's document checks, printed as lines of text
// or as one JSON document.
#include "tools/Validate.h"

#include <utility>

#include "support/Args.h"
#include "support/CommandOptions.h"
#include "tools/ToolCommands.h"
#include "support/Output.h"
#include "support/Platform.h"
#include "api/Products.h"
#include "api/Session.h"
#include "tools/JsonWriter.h"

namespace cli::tools {

using checks::Finding;
using checks::FindingLevel;
using checks::Findings;
using api::PrintableId;

namespace {

// PrintableId runs before the quotes are added, so it never sees them.
std::string Quoted(const std::string& text) { return "\"" + PrintableId(text) + "\""; }

// Only a count of exactly 1 takes the singular, so zero reads "0 errors".
std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

size_t CountOf(const Findings& findings, FindingLevel level) {
    size_t count = 0;
    for (const Finding& finding : findings) count += finding.level == level;
    return count;
}

}  // namespace

const char* FindingLevelWord(FindingLevel level) { return level == FindingLevel::kError ? "error" : "warning"; }

std::string FindingLine(const Finding& finding, bool color) {
    std::string line = finding.file;
    if (finding.line > 0) line += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
    // The numbers passed to LevelLabel are the callback levels of mervane.h, 1 for an error and 0
    // for a warning.
    line += ": " + LevelLabel(finding.level == FindingLevel::kError ? 1 : 0, color) + " " + finding.text;
    if (finding.module) line += " (module " + Quoted(*finding.module) + ")";
    if (!finding.pointer.empty()) line += " [" + PrintableId(finding.pointer) + "]";
    return line;
}

// Appends to the caller's writer, so the same code serves a lone object and an element of the
// findings array. The pointer is written even when empty, while module, line and column are left
// out when absent. Ids go in as they are, without the PrintableId step of the text form.
void AddFinding(JsonWriter& json, const Finding& finding) {
    json.BeginObject()
        .Field("level", FindingLevelWord(finding.level))
        .Field("file", finding.file)
        .Field("pointer", finding.pointer);
    if (finding.module) json.Field("module", *finding.module);
    if (finding.line > 0) json.Field("line", finding.line).Field("column", finding.column);
    json.Field("text", finding.text).EndObject();
}

std::string FindingObject(const Finding& finding) {
    JsonWriter json;
    AddFinding(json, finding);
    return json.Text();
}

std::string FindingsText(const Findings& findings, bool color) {
    std::string text;
    for (const Finding& finding : findings) text += FindingLine(finding, color) + "\n";
    // The count line is added even when there are no findings, as "0 errors, 0 warnings", so the
    // text is never empty.
    text += Counted(CountOf(findings, FindingLevel::kError), "error", "errors") + ", " +
            Counted(CountOf(findings, FindingLevel::kWarning), "warning", "warnings") + "\n";
    return text;
}

std::string FindingsJson(const Findings& findings) {
    JsonWriter json;
    // Without findings the array is still written, empty, and both counts are 0, so a reader finds
    // the same keys each time.
    json.BeginObject().Key("findings").BeginArray();
    for (const Finding& finding : findings) AddFinding(json, finding);
    json.EndArray()
        .Field("errors", CountOf(findings, FindingLevel::kError))
        .Field("warnings", CountOf(findings, FindingLevel::kWarning))
        .EndObject();
    return json.Text() + "\n";
}

// ---------------------------------------------------------------------------
// The command.

namespace {

struct ValidateOptions {
    std::string topology;
    std::string resource;  // empty: none
    // Tells whether productType and subtype hold a request, since their initial 0 does not show
    // that no product was given.
    bool withProduct = false;
    int productType = 0;
    int subtype = 0;
    bool json = false;
    ColorMode color = ColorMode::Auto;
};

// Empty when the arguments make a check, else the problem to report.
std::string ReadOptions(const std::vector<std::string>& args, ValidateOptions& options) {
    ParsedArgs parsed;
    std::string problem;
    // The checks from here on run in order and the first problem found is the one returned.
    if (!ParseArgs(args, ValidateOptionSpecs(), parsed, problem)) return problem;
    if (parsed.positionals.empty()) return "no topology file given";
    if (parsed.positionals.size() > 1) return "one topology file only, got also '" + parsed.positionals[1] + "'";
    options.topology = parsed.positionals[0];
    options.resource = parsed.Value("resource");
    // An empty resource means none was given, so an empty value must be refused here or the option
    // would be silently ignored.
    if (parsed.Has("resource") && options.resource.empty()) return "--resource wants a file";
    options.json = parsed.flags.count("json") > 0;
    if (parsed.Has("color") && !ParseColorMode(parsed.Value("color"), options.color))
        return "--color wants auto, always or never, got '" + parsed.Value("color") + "'";
    // Must come before the next line, which accepts any call without --product and would let a
    // lone --subtype through.
    if (parsed.Has("subtype") && !parsed.Has("product")) return "--subtype needs --product";
    if (!parsed.Has("product")) return "";
    if (!parsed.Has("resource")) return "--product needs --resource FILE";
    if (!ParseInt(parsed.Value("product"), options.productType))
        return "--product wants an integer, got '" + parsed.Value("product") + "'";
    if (parsed.Has("subtype") && !ParseInt(parsed.Value("subtype"), options.subtype))
        return "--subtype wants an integer, got '" + parsed.Value("subtype") + "'";
    if (!api::ProductSettingsOf(options.productType, options.subtype))
        return "unsupported product type " + std::to_string(options.productType) + " (see 'mervane products')";
    // Set only after both numbers have been parsed and the product found, so Validate never passes
    // on an unchecked pair. Without --subtype the pair uses subtype 0.
    options.withProduct = true;
    return "";
}

Findings Validate(const ValidateOptions& options) {
    // The topology is read in the library's code page, as the tools read
    // their inputs; the findings name it as given.
    std::string topology;
    // A path that cannot be respelled becomes an ordinary error finding, so it is printed as text
    // or JSON like the others and also makes the command fail.
    if (!LibraryPath(options.topology, topology))
        return {{checks::FindingLevel::kError, options.topology, "", std::nullopt, "cannot open " + options.topology}};
    api::CheckRequest request;
    request.topology = api::Source::File(topology, options.topology);
    if (!options.resource.empty()) request.resource = api::Source::File(options.resource);
    if (options.withProduct) request.product = std::make_pair(options.productType, options.subtype);
    return api::Check(request).findings;
}

}  // namespace

int ValidateCommand(const std::vector<std::string>& args, Io& io) {
    ValidateOptions options;
    const std::string problem = ReadOptions(args, options);
    // Bad arguments end the call before any file is checked, and no findings are printed, not even
    // with --json.
    if (!problem.empty()) return UsageError(io, "validate", problem);
    const Findings findings = Validate(options);
    io.out << (options.json ? FindingsJson(findings)
                            : FindingsText(findings, UseColor(options.color, io.environment)));
    // Runs after the output is written, so a failing check still shows all its findings. One error
    // is enough for kExitFailure; warnings alone leave kExitOk.
    for (const Finding& finding : findings)
        if (finding.level == FindingLevel::kError) return kExitFailure;
    return kExitOk;
}

}  // namespace cli::tools
