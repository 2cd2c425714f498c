// mervane compile: one call of the library, with every message printed as
// it arrives and a closing note on where the results are.
#include <filesystem>
#include <string>
#include <vector>

#include "support/Args.h"
#include "Commands.h"
#include "support/Output.h"
#include "support/OutputCheck.h"
#include "support/Platform.h"
#include "api/Session.h"
#include "report/Report.h"
#include "tools/Graph.h"
#include "tools/ToolCommands.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

struct CompileOptions {
    std::string topology;
    std::string resource;
    std::string output;
    std::string dir;  // empty: the current directory
    std::string report;  // the report page to write, empty for none
    int productType = 0;
    int subtype = 0;
    bool json = false;
    bool quiet = false;
    ColorMode color = ColorMode::Auto;
};

const std::vector<OptionSpec> kCompileOptions = {
    {"product", 0, true}, {"subtype", 0, true}, {"resource", 0, true}, {"output", 'o', true},
    {"dir", 0, true},     {"json", 0, false},   {"quiet", 'q', false}, {"color", 0, true},
    {"report", 0, true},
};

// topology.json -> topology.out.json in the same folder.
std::string DefaultOutput(const std::string& topology) {
    const fs::path path = FsPath(topology);
    const fs::path name = FsPath(PathText(path.stem()) + ".out.json");
    return PathText(path.parent_path() / name);
}

// Empty when the arguments make a compile, else the problem to report.
std::string ReadOptions(const std::vector<std::string>& args, CompileOptions& options) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, kCompileOptions, parsed, problem)) return problem;
    if (parsed.positionals.empty()) return "no topology file given";
    if (parsed.positionals.size() > 1) return "one topology file only, got also '" + parsed.positionals[1] + "'";
    options.topology = parsed.positionals[0];

    if (!parsed.Has("product")) return "--product TYPE is required";
    if (!ParseInt(parsed.Value("product"), options.productType))
        return "--product wants an integer, got '" + parsed.Value("product") + "'";
    if (parsed.Has("subtype") && !ParseInt(parsed.Value("subtype"), options.subtype))
        return "--subtype wants an integer, got '" + parsed.Value("subtype") + "'";
    if (!parsed.Has("resource")) return "--resource FILE is required";
    options.resource = parsed.Value("resource");
    options.output = parsed.Has("output") ? parsed.Value("output") : DefaultOutput(options.topology);
    options.dir = parsed.Value("dir");
    options.report = parsed.Value("report");
    if (parsed.Has("report") && options.report.empty()) return "--report wants a file";
    if (parsed.Has("dir") && options.dir.empty()) return "--dir wants a folder";
    // The topology is left out on purpose: the call may replace it in place.
    const fs::path workDir = FsPath(options.dir);
    const std::string image = PathText(workDir / "flowchart.db");
    const std::string log = PathText(workDir / "dsplog.txt");
    std::string clash = OutputClash(options.output, {{"the resource file", options.resource},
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
    const std::vector<GuardedFile> inputs{{"the topology", options.topology}, {"the resource file", options.resource}};
    for (const GuardedFile& callFile : {GuardedFile{"the call's log", log}, GuardedFile{"the call's image", image}}) {
        clash = InputClash(callFile, inputs);
        if (!clash.empty()) return clash;
    }
    if (parsed.Has("color") && !ParseColorMode(parsed.Value("color"), options.color))
        return "--color wants auto, always or never, got '" + parsed.Value("color") + "'";
    options.json = parsed.flags.count("json") > 0;
    options.quiet = parsed.flags.count("quiet") > 0;
    return "";
}

// Prints each message of the call as it comes.
class MessagePrinter {
public:
    MessagePrinter(const CompileOptions& options, bool color, std::ostream& out)
        : options(options), color(color), out(out) {}

    void operator()(const api::CallMessage& message) const {
        if (options.quiet && message.level != 0 && message.level != 1) return;
        out << (options.json ? JsonLine(message.level, message.code, message.text)
                             : HumanLine(message.level, message.code, message.text, color))
            << '\n';
        out.flush();
    }

private:
    const CompileOptions& options;
    const bool color;
    std::ostream& out;
};

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

int CountOf(const std::vector<api::CallMessage>& messages, int level) {
    int count = 0;
    for (const api::CallMessage& message : messages) count += message.level == level;
    return count;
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

std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(FsPath(path), error);
    return error ? path : PathText(absolute);
}

// The paths of the call as the user gave them, made absolute with --dir so
// that the closing note and the messages name them as they always have.
struct CallPaths {
    std::string topology;
    std::string resource;
    std::string output;
    std::string folder;  // the call folder (absolute)
};

void PrintClosingNote(const api::CompileResult& result, const CallPaths& paths, std::ostream& out) {
    const int errors = CountOf(result.messages, 1);
    const bool failed = result.result != 0 || errors > 0;
    out << (failed ? "failed: " : "done: ") << Plural(errors, "error") << ", "
        << Plural(CountOf(result.messages, 0), "warning") << "\n";
    const std::string image = PathText(FsPath(paths.folder) / "flowchart.db");
    // The image phase reads whatever the output file holds: without a new
    // output, a new image is one of the earlier output's content.
    if (result.outputWritten) out << "  analysed topology  " << paths.output << "\n";
    if (result.imageWritten && result.outputWritten) out << "  flowchart image    " << image << "\n";
    if (result.logWritten) out << "  log                " << PathText(FsPath(paths.folder) / "dsplog.txt") << "\n";
    if (result.imageWritten && !result.outputWritten)
        out << "note: " << image << " was built from the earlier content of " << paths.output
            << ", which this call did not replace; it is no result of this call\n";
}

// The report page of the call, from the result and the resource file's
// catalogue (the type names); the figures are the summary's.
bool WriteCompileReport(const CompileOptions& options, const api::CompileRequest& request,
                        const api::CompileResult& result, const CallPaths& paths, Io& io) {
    ExportModules catalogue;
    const bool named = api::LoadCatalogue(request.resource.path, catalogue) != 0;
    report::CompileReportInput input;
    input.result = &result;
    input.topology = paths.topology;
    input.resource = paths.resource;
    input.output = paths.output;
    input.productType = options.productType;
    input.subtype = options.subtype;
    input.errors = CountOf(result.messages, 1);
    input.warnings = CountOf(result.messages, 0);
    input.catalogue = named ? &catalogue : nullptr;
    input.dotProgram = tools::FindDot();
    std::string problem;
    if (report::WriteReport(options.report, report::CompileReportHtml(input), problem)) {
        if (!options.json && !options.quiet) io.out << "  report             " << options.report << "\n";
        return true;
    }
    io.err << "mervane compile: " << problem << "\n";
    return false;
}

int Compile(const CompileOptions& options, Io& io) {
    const bool color = !options.json && UseColor(options.color, io.environment);
    // The call's own files go to another folder with --dir: its messages have
    // always named the inputs and the output by absolute paths then.
    const bool moves = !options.dir.empty();
    CallPaths paths;
    paths.topology = moves ? Absolute(options.topology) : options.topology;
    paths.resource = moves ? Absolute(options.resource) : options.resource;
    paths.output = moves ? Absolute(options.output) : options.output;

    // The library takes its paths in the process's code page.
    api::CompileRequest request;
    std::string* const libraryPaths[3] = {&request.topology.path, &request.resource.path, &request.output};
    const std::string* const given[3] = {&paths.topology, &paths.resource, &paths.output};
    for (int i = 0; i < 3; ++i) {
        if (!LibraryPath(*given[i], *libraryPaths[i]))
            return UsageError(io, "compile", "the system code page cannot spell the path '" + *given[i] + "'");
    }
    std::string problem;
    if (!CallFolder(options.dir, paths.folder, problem)) {
        tools::WarnIfAnalysedFile(paths.topology, io.err);
        io.err << "mervane compile: " << problem << "\n";
        return kExitFailure;
    }
    if (moves && !LibraryPath(paths.folder, request.callFolder))
        return UsageError(io, "compile", "the system code page cannot spell the path '" + paths.folder + "'");

    request.productType = options.productType;
    request.subtype = options.subtype;
    request.withOutputText = false;  // the summary works from the records
    request.onMessage = MessagePrinter(options, color, io.out);
    request.onTopologyRead = [&](const TopoDocument& document) {
        tools::WarnIfAnalysed(paths.topology, document, io.err);
    };
    const api::CompileResult result = api::Compile(request);
    // A call that stopped before it read the topology warns all the same.
    if (!result.topologyRead) tools::WarnIfAnalysedFile(paths.topology, io.err);

    if (!options.json && !options.quiet) PrintClosingNote(result, paths, io.out);
    const bool failed = result.result != 0 || CountOf(result.messages, 1) > 0;
    tools::PrintDspSummary(result, paths.output, {options.json, options.quiet}, io.out);
    const bool reported = options.report.empty() || WriteCompileReport(options, request, result, paths, io);
    io.out.flush();
    return failed || !reported ? kExitFailure : kExitOk;
}

}  // namespace

int RunCompile(const std::vector<std::string>& args, Io& io) {
    CompileOptions options;
    const std::string problem = ReadOptions(args, options);
    if (!problem.empty()) return UsageError(io, "compile", problem);
    return Compile(options, io);
}

}  // namespace cli
