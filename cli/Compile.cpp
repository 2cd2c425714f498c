// mervane compile: one call of the library, with its warnings and errors
// printed as they arrive, the document checks of the call's own read, the
// summary, the files written, and a closing count of everything printed.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/Args.h"
#include "support/CommandOptions.h"
#include "Commands.h"
#include "support/Output.h"
#include "support/OutputCheck.h"
#include "support/Platform.h"
#include "api/Session.h"
#include "mervane/mervane.h"
#include "report/Report.h"
#include "tools/CompileCounts.h"
#include "tools/Summary.h"
#include "tools/Graph.h"
#include "tools/ToolCommands.h"
#include "tools/Validate.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// `-` as the topology or the output: standard input or standard output.
const char kStandardStream[] = "-";
// What the findings and the messages of the tool call the standard input.
const char kStdinName[] = "<stdin>";

// The files of a folder that `mervane compile FOLDER` compiles, as the
// bundled examples hold them.
const char kFolderTopology[] = "topology.json";
const char kFolderResource[] = "dsp_resource.json";
const char kFolderProduct[] = "product";

struct CompileOptions {
    std::string topology;  // a file, or `-`
    std::string stem;      // of the default output, STEM.out.json
    bool fromFolder = false;
    std::string resource;
    std::string output;  // a file, or `-`
    std::string dir;     // empty: the current directory
    std::string report;  // the report page to write, empty for none
    int productType = 0;
    int subtype = 0;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool strict = false;
    ColorMode color = ColorMode::Auto;

    bool FromStdin() const { return topology == kStandardStream; }
    bool ToStdout() const { return output == kStandardStream; }
};

// A folder's `product` file: "TYPE SUBTYPE".
std::string ReadProductFile(const fs::path& folder, CompileOptions& options) {
    std::ifstream in(folder / kFolderProduct);
    if (!in) return "the folder holds no '" + std::string(kFolderProduct) + "' file: give --product";
    std::string type, subtype;
    in >> type >> subtype;
    if (!ParseInt(type, options.productType) || (!subtype.empty() && !ParseInt(subtype, options.subtype)))
        return "the folder's '" + std::string(kFolderProduct) + "' file holds no TYPE SUBTYPE: give --product";
    return "";
}

// TOPOLOGY, `-` or FOLDER: the topology, the default output's stem and, for a
// folder, the resource file and product it holds unless given.
std::string ReadInput(const std::string& given, const ParsedArgs& parsed, CompileOptions& options) {
    options.topology = given;
    if (options.FromStdin()) {
        options.stem = "stdin";
        return "";
    }
    std::error_code error;
    const fs::path path = FsPath(given);
    if (!fs::is_directory(path, error)) {
        options.stem = PathText(path.stem());
        return "";
    }
    options.fromFolder = true;
    options.topology = PathText(path / kFolderTopology);
    fs::path named = fs::absolute(path, error).lexically_normal();
    if (!named.has_filename()) named = named.parent_path();
    options.stem = PathText(named.filename());
    if (!parsed.Has("resource")) options.resource = PathText(path / kFolderResource);
    return parsed.Has("product") ? "" : ReadProductFile(path, options);
}

// Empty when the arguments make a compile, else the problem to report.
std::string ReadOptions(const std::vector<std::string>& args, CompileOptions& options) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, CompileOptionSpecs(), parsed, problem)) return problem;
    if (parsed.positionals.empty()) return "no topology file given";
    if (parsed.positionals.size() > 1) return "one topology file only, got also '" + parsed.positionals[1] + "'";
    options.resource = parsed.Value("resource");
    problem = ReadInput(parsed.positionals[0], parsed, options);
    if (!problem.empty()) return problem;

    if (parsed.Has("product") && !ParseInt(parsed.Value("product"), options.productType))
        return "--product wants an integer, got '" + parsed.Value("product") + "'";
    if (!parsed.Has("product") && !options.fromFolder) return "--product TYPE is required";
    if (parsed.Has("subtype") && !ParseInt(parsed.Value("subtype"), options.subtype))
        return "--subtype wants an integer, got '" + parsed.Value("subtype") + "'";
    if (options.resource.empty()) return "--resource FILE is required";
    options.dir = parsed.Value("dir");
    options.report = parsed.Value("report");
    if (parsed.Has("report") && options.report.empty()) return "--report wants a file";
    if (parsed.Has("dir") && options.dir.empty()) return "--dir wants a folder";
    const fs::path workDir = FsPath(options.dir);
    options.output =
        parsed.Has("output") ? parsed.Value("output") : PathText(workDir / FsPath(options.stem + ".out.json"));
    if (options.output.empty()) return "--output wants a file, or - for standard output";
    // The topology is left out on purpose: the call may replace it in place.
    const std::string image = PathText(workDir / "flowchart.db");
    const std::string log = PathText(workDir / "dsplog.txt");
    std::string clash = options.ToStdout() ? std::string()
                                           : OutputClash(options.output, {{"the resource file", options.resource},
                                                                          {"the call's image", image},
                                                                          {"the call's log", log}});
    if (!clash.empty()) return clash;
    if (!options.report.empty()) {
        clash = OutputClash(options.report, {{"the topology", options.topology},
                                             {"the resource file", options.resource},
                                             {"the analysed topology", options.output},
                                             {"the call's image", image},
                                             {"the call's log", log}});
        if (!clash.empty()) return clash;
    }
    // The call truncates its log at the start and replaces its image: neither
    // may be an input the call still has to read.
    std::vector<GuardedFile> inputs{{"the resource file", options.resource}};
    if (!options.FromStdin()) inputs.insert(inputs.begin(), GuardedFile{"the topology", options.topology});
    for (const GuardedFile& callFile : {GuardedFile{"the call's log", log}, GuardedFile{"the call's image", image}}) {
        clash = InputClash(callFile, inputs);
        if (!clash.empty()) return clash;
    }
    if (parsed.Has("color") && !ParseColorMode(parsed.Value("color"), options.color))
        return "--color wants auto, always or never, got '" + parsed.Value("color") + "'";
    options.json = parsed.flags.count("json") > 0;
    options.quiet = parsed.flags.count("quiet") > 0;
    options.verbose = parsed.flags.count("verbose") > 0;
    if (options.quiet && options.verbose) return "--quiet and --verbose exclude each other";
    options.strict = parsed.flags.count("strict") > 0;
    return "";
}

// The folder the call's own files go to: DIR of --dir (made when missing),
// else the current folder, as an absolute path with links resolved.
bool CallFolder(const std::string& dir, std::string& folder, std::string& problem) {
    std::error_code error;
    if (dir.empty()) {
        const fs::path current = fs::current_path(error);
        if (error) {
            problem = "cannot tell the current directory: " + error.message();
            return false;
        }
        folder = PathText(current);
        return true;
    }
    fs::create_directories(FsPath(dir), error);
    fs::path resolved;
    if (!error) resolved = fs::canonical(FsPath(dir), error);
    if (!error && !fs::is_directory(resolved, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        problem = "cannot use folder '" + dir + "': " + error.message();
        return false;
    }
    folder = PathText(resolved);
    return true;
}

// Resolves against the current directory, so it must run before WorkDirectory::Enter. The file
// needn't exist, which matters for an output still to be written. On an error the path is returned
// as given.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(FsPath(path), error);
    return error ? path : PathText(absolute);
}

// The paths of the call as the user gave them, made absolute with --dir so
// that the closing note and the messages name them as they always have.
struct CallPaths {
    std::string topology;  // the name of `-`: kStdinName
    std::string resource;
    std::string output;  // `-`: standard output
    std::string folder;  // the call folder (absolute)

    std::string Image() const { return PathText(FsPath(folder) / "flowchart.db"); }
    std::string Log() const { return PathText(FsPath(folder) / "dsplog.txt"); }
};

// The first reason why the call could not do its work: an input that cannot
// be read, or a file of the call that cannot be written, in the form
// "mervane: cannot write /x/flowchart.db: Permission denied"; empty when
// there is none. Paths as the library takes them.
std::string PreCallProblem(const CallPaths& paths, const api::CompileRequest& request, bool fromStdin,
                           bool toStdout) {
    struct Probe {
        bool write;
        std::string shown;
        std::string path;
    };
    std::vector<Probe> probes;
    if (!fromStdin) probes.push_back({false, paths.topology, request.topology.path});
    probes.push_back({false, paths.resource, request.resource.path});
    std::string image, log;
    if (!LibraryPath(paths.Image(), image) || !LibraryPath(paths.Log(), log)) return "";
    probes.push_back({true, paths.Image(), image});
    probes.push_back({true, paths.Log(), log});
    if (!toStdout) probes.push_back({true, paths.output, request.output});
    for (const Probe& probe : probes) {
        const std::string reason = probe.write ? WriteProblem(probe.path) : ReadProblem(probe.path);
        if (!reason.empty())
            return std::string("mervane: cannot ") + (probe.write ? "write " : "read ") + probe.shown + ": " + reason;
    }
    return "";
}

// What the tool knows and a library message does not say: the path and the
// reason of the file it names, and the name of the image file; empty when
// it knows nothing to add.
std::string FileHint(const api::CallMessage& message, const CallPaths& paths) {
    // Code 5 is every failed open: this one is told by its text.
    static const char kImageOpenFail[] = "DSP open file 'flowchart.dat' fail.\n";
    if (message.text == kImageOpenFail) return "note: the image file is " + paths.Image();
    // The system's reason now, where the file is one the tool knows.
    const auto reasonOf = [](const std::string& shown, bool write) {
        std::string path;
        if (!LibraryPath(shown, path)) return std::string();
        return write ? WriteProblem(path) : ReadProblem(path);
    };
    if (message.level == MERVANE_MSG_RESOURCE_UNFOUND_LEVEL && message.code == MERVANE_MSG_RESOURCE_UNFOUND_CODE) {
        const std::string reason = reasonOf(paths.resource, false);
        return "note: the resource file is " + paths.resource + ": " + (reason.empty() ? "empty" : reason);
    }
    if (message.level == MERVANE_MSG_WRITE_FILE_FAIL_LEVEL && message.code == MERVANE_MSG_WRITE_FILE_FAIL_CODE &&
        paths.output != kStandardStream) {
        const std::string reason = reasonOf(paths.output, true);
        if (!reason.empty()) return "note: cannot write " + paths.output + ": " + reason;
    }
    if (message.level == MERVANE_MSG_OPEN_FILE_FAIL_LEVEL && message.code == MERVANE_MSG_OPEN_FILE_FAIL_CODE &&
        message.text == "open file " + paths.topology + " fail.\n") {
        const std::string reason = reasonOf(paths.topology, false);
        if (!reason.empty()) return "note: cannot read " + paths.topology + ": " + reason;
    }
    return "";
}

// Why a warning that follows from the product's own rules is a note.
const char kRuleNoteReason[] =
    "the module is one that the product's own wiring adds, with these ports: the cut follows from its rules";

// Prints the call's messages as they come: warnings and errors, with
// --verbose its info lines too, with --json every message as the library
// gave it. A warning that follows from the product's own rules is a note,
// which --quiet leaves out as it does the summary's.
class MessagePrinter {
public:
    MessagePrinter(const CompileOptions& options, const CallPaths& paths, bool color, std::ostream& out)
        : options(options), paths(paths), color(color), out(out) {}

    void operator()(const api::CallMessage& message) const {
        if (options.json) {
            out << JsonLine(message.level, message.code, message.text) << '\n';
        } else if (message.byProductRules) {
            if (!options.quiet) out << NoteLine(message.code, message.text, kRuleNoteReason) << '\n';
        } else if (message.level != 2 || options.verbose) {
            out << HumanLine(message.level, message.code, message.text, color) << '\n';
            const std::string hint = FileHint(message, paths);
            if (!hint.empty()) out << hint << '\n';
        }
        out.flush();
    }

private:
    const CompileOptions& options;
    const CallPaths& paths;
    const bool color;
    std::ostream& out;
};

void PrintFindings(const api::CompileResult& result, const CompileOptions& options, bool color, std::ostream& out) {
    if (!result.findings) return;
    for (const checks::Finding& finding : *result.findings)
        out << (options.json ? tools::FindingObject(finding) : tools::FindingLine(finding, color)) << '\n';
}

// The summary as asked for: one JSON line; with --quiet its warnings only;
// with --verbose the module lists and links too. Null when there is none.
std::unique_ptr<tools::CompileSummary> PrintSummary(const api::CompileResult& result, const CallPaths& paths,
                                                    const CompileOptions& options, std::ostream& out) {
    if (result.result != 0) return nullptr;
    if (!result.outputWritten) {
        // What is there is left from an earlier compile, if anything.
        if (!options.json) out << "no summary: the call wrote no analysed topology\n";
        return nullptr;
    }
    auto summary = std::make_unique<tools::CompileSummary>();
    std::string problem;
    if (!tools::SummariseCompile(result, paths.output, *summary, problem)) {
        if (!options.json) out << "no summary: " << problem << "\n";
        return nullptr;
    }
    if (options.json) {
        out << tools::SummaryJson(*summary) << "\n";
    } else if (options.quiet) {
        for (const tools::SummaryWarning& warning : summary->warnings)
            if (!warning.note) out << tools::SummaryWarningLine(warning) << "\n";
    } else {
        out << tools::SummaryText(*summary, options.verbose);
    }
    return summary;
}

void PrintFilesWritten(const api::CompileResult& result, const CallPaths& paths, std::ostream& out) {
    const std::string output = paths.output == kStandardStream ? "(standard output)" : paths.output;
    // The image phase reads whatever the output file holds: without a new
    // output, a new image is one of the earlier output's content.
    if (result.outputWritten) out << "  analysed topology  " << output << "\n";
    if (result.imageWritten && result.outputWritten) out << "  flowchart image    " << paths.Image() << "\n";
    if (result.logWritten) out << "  log                " << paths.Log() << "\n";
    if (result.imageWritten && !result.outputWritten)
        out << "note: " << paths.Image() << " was built from the earlier content of " << output
            << ", which this call did not replace; it is no result of this call\n";
}

// The report page of the call, from the result and the resource file's
// catalogue (the type names); the figures are the summary's.
bool WriteCompileReport(const CompileOptions& options, const api::CompileRequest& request,
                        const api::CompileResult& result, const CallPaths& paths,
                        const tools::CompileCounts& counts, Io& io) {
    ExportModules catalogue;
    const bool named = api::LoadCatalogue(request.resource.path, catalogue) != 0;
    report::CompileReportInput input;
    input.result = &result;
    input.topology = paths.topology;
    input.resource = paths.resource;
    input.output = paths.output;
    input.productType = options.productType;
    input.subtype = options.subtype;
    input.errors = counts.errors;
    input.warnings = counts.warnings;
    input.catalogue = named ? &catalogue : nullptr;
    input.dotProgram = tools::FindDot();
    std::string problem;
    if (report::WriteReport(options.report, report::CompileReportHtml(input), problem)) return true;
    io.err << "mervane compile: " << problem << "\n";
    return false;
}

// The topology of the request: a file, or the text of standard input.
bool SetTopology(const CompileOptions& options, const CallPaths& paths, Io& io, api::CompileRequest& request) {
    if (!options.FromStdin()) return LibraryPath(paths.topology, request.topology.path);
    std::string text;
    if (io.in) text.assign(std::istreambuf_iterator<char>(*io.in), std::istreambuf_iterator<char>());
    request.topology = api::Source::Text(std::move(text), kStdinName);
    return true;
}

int Compile(const CompileOptions& options, Io& io) {
    // With the analysed topology on standard output, everything else goes to
    // standard error.
    std::ostream& out = options.ToStdout() ? io.err : io.out;
    const bool color = !options.json && UseColor(options.color, io.environment);
    // The call's own files go to another folder with --dir: its messages have
    // always named the inputs and the output by absolute paths then.
    const bool moves = !options.dir.empty();
    CallPaths paths;
    paths.topology = options.FromStdin() ? kStdinName : moves ? Absolute(options.topology) : options.topology;
    paths.resource = moves ? Absolute(options.resource) : options.resource;
    paths.output = options.ToStdout() || !moves ? options.output : Absolute(options.output);

    // The library takes its paths in the process's code page.
    api::CompileRequest request;
    const auto unspellable = [&](const std::string& path) {
        return UsageError(io, "compile", "the system code page cannot spell the path '" + path + "'");
    };
    if (!LibraryPath(paths.resource, request.resource.path)) return unspellable(paths.resource);
    if (!options.ToStdout() && !LibraryPath(paths.output, request.output)) return unspellable(paths.output);
    if (!options.FromStdin() && !LibraryPath(paths.topology, request.topology.path)) return unspellable(paths.topology);
    std::string problem;
    if (!CallFolder(options.dir, paths.folder, problem)) {
        io.err << "mervane compile: " << problem << "\n";
        return kExitFailure;
    }
    if (moves && !LibraryPath(paths.folder, request.callFolder)) return unspellable(paths.folder);
    problem = PreCallProblem(paths, request, options.FromStdin(), options.ToStdout());
    if (!problem.empty()) {
        io.err << problem << "\n";
        return kExitFailure;
    }
    SetTopology(options, paths, io, request);

    request.productType = options.productType;
    request.subtype = options.subtype;
    request.withFindings = true;
    request.withOutputText = options.ToStdout();  // else the summary works from the records
    // The messages are printed as they come; the counts need the warnings and
    // errors only, the report page every message. No one reads the log's text.
    request.withInfoMessages = !options.report.empty();
    request.withLog = false;
    request.onMessage = MessagePrinter(options, paths, color, out);
    bool analysedWarning = false;
    request.onTopologyRead = [&](const TopoDocument& document) {
        analysedWarning = tools::WarnIfAnalysed(paths.topology, document, io.err);
    };
    api::CompileResult result = api::Compile(request);
    // A call that stopped before it read the topology warns all the same.
    if (!result.topologyRead && !options.FromStdin())
        analysedWarning = tools::WarnIfAnalysedFile(paths.topology, io.err);
    if (options.ToStdout() && result.outputWritten) io.out << result.outputText;

    PrintFindings(result, options, color, out);
    std::unique_ptr<tools::CompileSummary> summary = PrintSummary(result, paths, options, out);
    const tools::CompileCounts counts = tools::CountCompile(result, summary.get(), analysedWarning);
    const bool reported = options.report.empty() || WriteCompileReport(options, request, result, paths, counts, io);
    if (!options.json && !options.quiet) {
        PrintFilesWritten(result, paths, out);
        if (!options.report.empty() && reported) out << "  report             " << options.report << "\n";
        out << tools::DoneLine(result, counts, options.strict) << "\n";
    }
    out.flush();
    io.out.flush();
    const bool failed = tools::CompileFailed(result, counts, options.strict) || !reported;
    LeaveToProcessEnd(io, std::move(result));
    LeaveToProcessEnd(io, std::move(request));
    LeaveToProcessEnd(io, std::move(summary));
    return failed ? kExitFailure : kExitOk;
}

}  // namespace

int RunCompile(const std::vector<std::string>& args, Io& io) {
    CompileOptions options;
    const std::string problem = ReadOptions(args, options);
    if (!problem.empty()) return UsageError(io, "compile", problem);
    return Compile(options, io);
}

}  // namespace cli
