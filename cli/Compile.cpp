// mervane compile: one call of the library, with every message printed as
// it arrives and a closing note on where the results are.
#include <filesystem>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Output.h"
#include "OutputCheck.h"
#include "Platform.h"
#include "entry/Entry.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

const char kCompileHelp[] =
    "Usage: mervane compile TOPOLOGY --product TYPE [--subtype N] --resource FILE\n"
    "                       [--output FILE] [--dir DIR] [--json] [--quiet]\n"
    "                       [--color=auto|always|never]\n"
    "\n"
    "Compiles the topology document TOPOLOGY for product TYPE with one call of the\n"
    "library, and prints each message of the call as one line.\n"
    "\n"
    "Options:\n"
    "  --product TYPE       product type code (see 'mervane products')\n"
    "  --subtype N          product subtype (default 0)\n"
    "  --resource FILE      DSP resource file: the module catalogue\n"
    "  -o, --output FILE    analysed topology to write (default: TOPOLOGY with its\n"
    "                       extension replaced by .out.json, next to TOPOLOGY);\n"
    "                       TOPOLOGY itself is allowed, the resource file and the\n"
    "                       call's flowchart.db and dsplog.txt are refused, and so\n"
    "                       is a TOPOLOGY or resource file that is one of those two\n"
    "  --dir DIR            run the call in DIR (created when missing), where\n"
    "                       flowchart.db and dsplog.txt are written (default: the\n"
    "                       current directory)\n"
    "  --json               print each message as one JSON object a line:\n"
    "                       {\"level\":\"error\",\"code\":5,\"text\":\"...\"}\n"
    "  -q, --quiet          print warnings and errors only\n"
    "  --color=WHEN         colour the level words: auto (default: on a terminal\n"
    "                       unless NO_COLOR is set), always or never\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 when the call returned 0 and no error came, 1 when the call\n"
    "returned -1 or reported an error, 2 for a usage error.\n";

struct CompileOptions {
    std::string topology;
    std::string resource;
    std::string output;
    std::string dir;  // empty: the current directory
    int productType = 0;
    int subtype = 0;
    bool json = false;
    bool quiet = false;
    ColorMode color = ColorMode::Auto;
};

const std::vector<OptionSpec> kCompileOptions = {
    {"product", 0, true}, {"subtype", 0, true}, {"resource", 0, true}, {"output", 'o', true},
    {"dir", 0, true},     {"json", 0, false},   {"quiet", 'q', false}, {"color", 0, true},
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
    if (parsed.Has("dir") && options.dir.empty()) return "--dir wants a folder";
    // The topology is left out on purpose: the call may replace it in place.
    const fs::path workDir = FsPath(options.dir);
    const std::string image = PathText(workDir / "flowchart.db");
    const std::string log = PathText(workDir / "dsplog.txt");
    std::string clash = OutputClash(options.output, {{"the resource file", options.resource},
                                                     {"the call's image", image},
                                                     {"the call's log", log}});
    if (!clash.empty()) return clash;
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

// Receives the messages of the one call that runs at a time. The library's
// callback carries no user pointer, hence the static.
class MessagePrinter {
public:
    MessagePrinter(CompileOutcome& outcome, std::ostream& out) : outcome(outcome), out(out) { current = this; }
    ~MessagePrinter() { current = nullptr; }
    MessagePrinter(const MessagePrinter&) = delete;
    MessagePrinter& operator=(const MessagePrinter&) = delete;

    static void Callback(int level, int code, const char* text) {
        if (current) current->Receive(level, code, text ? text : "");
    }

private:
    void Receive(int level, int code, const std::string& text) {
        outcome.messages.push_back({level, code, text});
        if (level == 0) ++outcome.warnings;
        if (level == 1) ++outcome.errors;
        if (outcome.quiet && level != 0 && level != 1) return;
        out << (outcome.json ? JsonLine(level, code, text) : HumanLine(level, code, text, outcome.color)) << '\n';
        out.flush();
    }

    static inline MessagePrinter* current = nullptr;
    CompileOutcome& outcome;
    std::ostream& out;
};

// What a file was before the call, so that the closing note names only the
// files this call wrote and never a stale one of an earlier call.
struct FileStamp {
    bool exists = false;
    long long written = 0;
};

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    stamp.exists = LastWritten(path, stamp.written);
    return stamp;
}

bool WrittenSince(const std::string& path, const FileStamp& before) {
    const FileStamp after = StampOf(path);
    return after.exists && (!before.exists || after.written != before.written);
}

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Changes into the folder for the call and back out on every path.
class WorkDirectory {
public:
    // An empty dir keeps the current directory.
    bool Enter(const std::string& dir, std::string& problem) {
        std::error_code error;
        previous = fs::current_path(error);
        if (error) {
            problem = "cannot tell the current directory: " + error.message();
            return false;
        }
        if (dir.empty()) return true;
        // The wide forms of the calls on Windows (_wchdir), so that any
        // folder name works.
        fs::create_directories(FsPath(dir), error);
        if (!error) fs::current_path(FsPath(dir), error);
        if (error) {
            problem = "cannot use folder '" + dir + "': " + error.message();
            return false;
        }
        entered = true;
        return true;
    }
    ~WorkDirectory() {
        std::error_code ignored;
        if (entered) fs::current_path(previous, ignored);
    }
    fs::path Current() const {
        std::error_code ignored;
        return fs::current_path(ignored);
    }

private:
    fs::path previous;
    bool entered = false;
};

std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(FsPath(path), error);
    return error ? path : PathText(absolute);
}

void PrintClosingNote(const CompileOutcome& outcome, bool logWritten, std::ostream& out) {
    const bool failed = outcome.callResult != 0 || outcome.errors > 0;
    out << (failed ? "failed: " : "done: ") << Plural(outcome.errors, "error") << ", "
        << Plural(outcome.warnings, "warning") << "\n";
    if (outcome.outputWritten) out << "  analysed topology  " << outcome.outputPath << "\n";
    if (outcome.imageWritten) out << "  flowchart image    " << outcome.flowchartPath << "\n";
    if (logWritten) out << "  log                " << outcome.logPath << "\n";
    if (outcome.imageFromEarlierOutput)
        out << "note: " << outcome.flowchartPath << " was built from the earlier content of " << outcome.outputPath
            << ", which this call did not replace; it is no result of this call\n";
}

int Compile(const CompileOptions& options, Io& io) {
    CompileOutcome outcome;
    outcome.productType = options.productType;
    outcome.subtype = options.subtype;
    outcome.json = options.json;
    outcome.quiet = options.quiet;
    outcome.color = !options.json && UseColor(options.color, io.environment);
    // The call runs in another folder with --dir: paths given relative to
    // where the user stands must still name the same files there.
    const bool moves = !options.dir.empty();
    outcome.topologyPath = moves ? Absolute(options.topology) : options.topology;
    outcome.resourcePath = moves ? Absolute(options.resource) : options.resource;
    outcome.outputPath = moves ? Absolute(options.output) : options.output;

    // The library takes its paths in the process's code page.
    std::string libraryPaths[3];
    const std::string* const paths[3] = {&outcome.topologyPath, &outcome.resourcePath, &outcome.outputPath};
    for (int i = 0; i < 3; ++i) {
        if (!LibraryPath(*paths[i], libraryPaths[i]))
            return UsageError(io, "compile", "the system code page cannot spell the path '" + *paths[i] + "'");
    }

    for (CompileCheck check : CompileChecks()) check(outcome, io);

    FileStamp outputBefore, imageBefore, logBefore;
    {
        WorkDirectory workDir;
        std::string problem;
        if (!workDir.Enter(options.dir, problem)) {
            io.err << "mervane compile: " << problem << "\n";
            return kExitFailure;
        }
        outcome.workDir = PathText(workDir.Current());
        outcome.flowchartPath = PathText(workDir.Current() / "flowchart.db");
        outcome.logPath = PathText(workDir.Current() / "dsplog.txt");
        outputBefore = StampOf(outcome.outputPath);
        imageBefore = StampOf(outcome.flowchartPath);
        logBefore = StampOf(outcome.logPath);

        MessagePrinter printer(outcome, io.out);
        outcome.callResult = RunMervaneReporting(options.productType, options.subtype, MessagePrinter::Callback,
                                                 libraryPaths[0].c_str(), libraryPaths[1].c_str(),
                                                 libraryPaths[2].c_str(), outcome.report);
    }

    outcome.outputWritten = WrittenSince(outcome.outputPath, outputBefore);
    // The image phase reads whatever the output file holds: without a new
    // output, a new image is one of the earlier output's content.
    const bool imageReplaced = WrittenSince(outcome.flowchartPath, imageBefore);
    outcome.imageWritten = imageReplaced && outcome.outputWritten;
    outcome.imageFromEarlierOutput = imageReplaced && !outcome.outputWritten;
    if (!options.json && !options.quiet) {
        PrintClosingNote(outcome, WrittenSince(outcome.logPath, logBefore), io.out);
    }
    int status = (outcome.callResult != 0 || outcome.errors > 0) ? kExitFailure : kExitOk;
    for (CompileStep step : CompileSteps())
        if (step(outcome, io) != 0) status = kExitFailure;
    io.out.flush();
    return status;
}

}  // namespace

int RunCompile(const std::vector<std::string>& args, Io& io) {
    if (AsksForHelp(args)) {
        io.out << kCompileHelp;
        return kExitOk;
    }
    CompileOptions options;
    const std::string problem = ReadOptions(args, options);
    if (!problem.empty()) return UsageError(io, "compile", problem);
    return Compile(options, io);
}

}  // namespace cli
