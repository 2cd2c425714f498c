#include "api/Session.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <utility>

#include "api/InMemoryAnalysis.h"
#include "api/RuleNotes.h"
#include "cJson/json/JsonText.h"
#include "cJson/reflect/TextNumbers.h"
#include "checks/FindingPlaces.h"
#include "entry/CallRecord.h"
#include "entry/Entry.h"
#include "entry/FileAccess.h"
#include "entry/Messages.h"
#include "entry/ProductTable.h"
#include "mervane/mervane.h"

namespace fs = std::filesystem;

namespace api {

namespace {

// A folder of its own under the system's temporary folder for the files of
// one compile that the caller gave as texts or did not name; it goes, with
// everything in it, when the compile is over.
class PrivateFolder {
public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    // The path of `name` in the folder, made on first use; empty when no
    // folder could be made.
    std::string PathOf(const char* name) {
        if (folder.empty() && !Make()) return std::string();
        return (folder / name).string();
    }

    // A file `name` holding text; its path, or empty when it cannot be written.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = PathOf(name);
        if (path.empty()) return path;
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        return out ? path : std::string();
    }

private:
    bool Make() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) return false;
        std::random_device seed;
        std::mt19937_64 names(seed());
        for (int attempt = 0; attempt < 16; ++attempt) {
            const fs::path candidate = base / ("mervane-" + std::to_string(names()));
            if (fs::create_directory(candidate, error)) {
                folder = candidate;
                return true;
            }
        }
        return false;
    }

    fs::path folder;
};

// The path the call reads a source from: its own, or a private file that
// holds its text.
std::string CallPath(const Source& source, const char* name, PrivateFolder& privateFiles) {
    return source.text ? privateFiles.Write(name, *source.text) : source.path;
}

// more, placed in the topology's text, after findings.
void AppendPlaced(checks::Findings& findings, const checks::Findings& more, const checks::TopologyView& topology) {
    const size_t first = findings.size();
    findings.insert(findings.end(), more.begin(), more.end());
    checks::PlaceFindings(findings, first, topology.file, topology.text, topology.tree);
}

checks::Finding FileError(const std::string& file, const std::string& text) {
    return {checks::FindingLevel::kError, file, "", std::nullopt, text};
}

// The findings of a resource file text as the call reads it, each placed in
// the text: what an empty text, the keys and values, and a reading that
// stops early give.
checks::Findings ResourceFindings(const std::string& file, const std::string& text, const cJSON* tree,
                                  size_t parsedEnd, const FieldCheck& fields, bool parseFailed) {
    if (text.empty())
        return {FileError(file, "missing, unreadable or empty: the call stops at once "
                                "(\"dsp resource file unfound.\")")};
    checks::Findings findings = checks::CheckResource(file, text, tree, parsedEnd, fields);
    if (parseFailed && findings.empty()) findings.push_back(FileError(file, "the reading of the catalogue stops early"));
    checks::PlaceFindings(findings, 0, file, text, tree);
    return findings;
}

// Takes the messages and the reading of the topology for the result, and
// hands them on to the request's callbacks as they come.
class Listener final : public CallListener {
public:
    Listener(const CompileRequest& request, CompileResult& result) : request(request), result(result) {}

    void Message(int level, int code, const char* text) override {
        CallMessage message{level, code, text ? text : ""};
        message.byProductRules = ruleNotes.FollowsFromRules(message.level, message.code, message.text);
        if (request.onMessage) request.onMessage(message);
        if (level != MERVANE_LEVEL_INFO || request.withInfoMessages) result.messages.push_back(std::move(message));
    }

    // Comes first: its findings follow the topology's, as validate gives them.
    void ResourceRead(const ResourceReading& reading) override {
        if (!request.withFindings) return;
        resourceFindings = ResourceFindings(request.resource.Name(), reading.text, reading.tree, reading.parsedEnd,
                                            reading.fields, reading.parseFailed);
        if (!reading.text.empty()) catalogue = &reading.catalogue;
        result.findings = resourceFindings;
    }

    void TopologyRead(const TopologyReading& reading) override {
        result.topologyRead = true;
        if (reading.read != DocumentRead::kNothing) {
            ruleNotes.TopologyRead(reading.document);
            const jTopo* analysed = FirstTopology(reading.document);
            if (analysed && RemovesByOwnRules(request.productType, request.subtype))
                removedByOwnRules = checks::RemovedByOwnRules(analysed->list_module.getVec());
            if (request.onTopologyRead) request.onTopologyRead(reading.document);
        }
        if (!request.withFindings || !reading.fields) return;
        const checks::TopologyView view{request.topology.Name(), reading.text, reading.tree, reading.document,
                                        reading.read, *reading.fields, reading.parsedEnd};
        checks::Findings findings = checks::CheckTopology(view);
        checks::PlaceFindings(findings, 0, view.file, view.text, view.tree);
        findings.insert(findings.end(), resourceFindings.begin(), resourceFindings.end());
        if (catalogue) AppendPlaced(findings, checks::CheckCatalogue(view, *catalogue, request.resource.Name()), view);
        result.findings = std::move(findings);
    }

    // The modules of report.leftOut that the product's own rules remove.
    std::vector<std::string> LeftOutByOwnRules(const AnalysisReport& report) const {
        std::vector<std::string> removed;
        for (const std::string& id : report.leftOut)
            if (removedByOwnRules.count(id)) removed.push_back(id);
        return removed;
    }

private:
    const CompileRequest& request;
    CompileResult& result;
    checks::Findings resourceFindings;
    const ExportModules* catalogue = nullptr;  // the call's, while it runs
    RuleNotes ruleNotes;
    // What the product's own rules remove from the document as read; empty
    // for a product without such rules.
    std::set<std::string> removedByOwnRules;
};

// A compile that cannot start: its texts found no private file.
void Refuse(const CompileRequest& request, CompileResult& result, const char* why) {
    CallMessage message{msg::kInternalError.level, msg::kInternalError.code, FormatText(msg::kInternalError.format, why)};
    if (request.onMessage) request.onMessage(message);
    result.messages.push_back(std::move(message));
    result.result = -1;
}

}  // namespace

CompileResult Compile(const CompileRequest& request) {
    CompileResult result;
    PrivateFolder privateFiles;
    const std::string topology = CallPath(request.topology, "topology.json", privateFiles);
    const std::string resource = CallPath(request.resource, "resource.json", privateFiles);
    const std::string output = request.output.empty() ? privateFiles.PathOf("output.json") : request.output;
    if (topology.empty() || resource.empty() || output.empty()) {
        Refuse(request, result, "no private file for the texts of the call");
        return result;
    }

    Listener listener(request, result);
    CallRecord record;
    record.listener = &listener;
    record.checkFields = request.withFindings;
    record.keepOutputText = request.withOutputText;
    record.keepLog = request.withLog;
    result.result = RunMervaneRecorded(request.productType, request.subtype, topology.c_str(), resource.c_str(),
                                       output.c_str(), request.callFolder, record);
    result.outputWritten = record.outputWritten;
    result.outputText = std::move(record.outputText);
    result.analysed = std::move(record.analysed);
    result.analysedRead = record.analysedRead;
    result.imageWritten = record.imageWritten;
    result.logWritten = record.logOpened;
    result.log = std::move(record.log);
    result.report = std::move(record.report);
    result.leftOutByOwnRules = listener.LeftOutByOwnRules(result.report);
    return result;
}

namespace {

void Append(checks::Findings& findings, const checks::Findings& more) {
    findings.insert(findings.end(), more.begin(), more.end());
}

bool ReadSource(const Source& source, std::string& text, std::string& problem) {
    if (source.text) {
        text = *source.text;
        return true;
    }
    return ReadWholeFile(source.path, text, problem, source.Name());
}

// The resource file's findings and catalogue, read and parsed once.
void CheckResourceSource(const Source& source, CheckResult& result) {
    std::string text;
    if (source.text) {
        text = *source.text;
    } else {
        ReadTextFile(source.path, text);  // as the call reads it
    }
    size_t parsedEnd = 0;
    const jsontext::Tree tree = jsontext::Parse(text, parsedEnd);
    auto catalogue = std::make_unique<ExportModules>();
    bool parseFailed = false;
    FieldCheck fields;
    if (!text.empty()) catalogue->LoadTree(text, tree.get(), &parseFailed, &fields, CheckDepth::kEverything);
    Append(result.findings, ResourceFindings(source.Name(), text, tree.get(), parsedEnd, fields, parseFailed));
    if (text.empty()) return;
    result.catalogue = std::move(catalogue);
}

}  // namespace

CheckResult Check(const CheckRequest& request) {
    CheckResult result;
    std::string text, problem;
    if (!ReadSource(request.topology, text, problem)) {
        result.findings.push_back(FileError(request.topology.Name(), problem));
        return result;
    }
    checks::ParseTopology(result.topology, request.topology.Name(), std::move(text));
    result.findings = checks::CheckTopology(result.topology);
    checks::PlaceFindings(result.findings, 0, result.topology.file, result.topology.text, result.topology.tree.get());
    if (!request.resource) return result;

    CheckResourceSource(*request.resource, result);
    if (!result.catalogue) return result;
    AppendPlaced(result.findings, checks::CheckCatalogue(result.topology, *result.catalogue, request.resource->Name()),
                 result.topology);
    if (!request.product) return result;
    // The analysis reads its own document from the same tree (no second
    // parse), so that the document of the result stays as read. Nothing to add when it gives
    // nothing: the checks above say why the document does not read.
    AnalysisReport report;
    const auto [type, subtype] = *request.product;
    if (AnalyseInMemory(type, subtype, result.topology.text, result.topology.tree.get(), *result.catalogue, report)) {
        AppendPlaced(result.findings, checks::CheckAnalysis(result.topology, report, type, subtype), result.topology);
        result.report = std::move(report);
    }
    return result;
}

}  // namespace api
