// One call of the library: pick the analyser for the product, load the
// module catalogue, then analyse, build the image and simulate it.
#include "entry/Entry.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "entry/CallGuard.h"
#include "entry/CallRecord.h"
#include "entry/FileAccess.h"
#include "cJson/json/JsonText.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "checks/NumberWarnings.h"
#include "cJson/reflect/TextNumbers.h"
#include "flowchart/FlowchartImage.h"
#include "entry/ProductTable.h"
#include "platform/SameFile.h"

namespace {

// A null path pointer names no file. It is handed on as a text that prints
// as "(null)" and holds a zero byte, which FileAccess refuses to open, so a
// file that happens to be called "(null)" is never read or overwritten.
std::string PathText(const char* path) {
    static const char kNullPath[] = "(null)";
    return path ? std::string(path) : std::string(kNullPath, sizeof kNullPath);
}

// Sends an internal error straight to the call's target when no analyser
// exists to log it.
void ReportWithoutAnalyser(const MessageTarget& target, const char* what) {
    if (!target.Any()) return;
    char text[256];
    std::snprintf(text, sizeof text, msg::kInternalError.format, what);
    target.Send(msg::kInternalError.level, msg::kInternalError.code, text);
}

// The resource file read, parsed once and handed to the record's listener
// with everything its reading noted; the length read.
int LoadObservedResource(ExportModules& ems, const char* resourceFile, CallRecord& record, bool& parseFailed,
                         FieldCheck& check) {
    std::string text;
    const int length = ReadTextFile(resourceFile, text);
    size_t parsedEnd = 0;
    const jsontext::Tree tree = jsontext::Parse(text, parsedEnd);
    ems.LoadTree(text, tree.get(), &parseFailed, &check, CheckDepth::kEverything);
    record.listener->ResourceRead({resourceFile, text, tree.get(), parsedEnd, parseFailed, check, ems});
    return length;
}

// 0 characters read (or no path at all) means the resource is missing.
bool LoadResource(ITopo& analyser, ExportModules& ems, const char* resourceFile, CallRecord* record) {
    if (!resourceFile) return false;
    bool parseFailed = false;
    FieldCheck check;
    const int length = record && record->checkFields && record->listener
                           ? LoadObservedResource(ems, resourceFile, *record, parseFailed, check)
                           : ems.LoadFile(resourceFile, &parseFailed, &check);
    if (length == 0) return false;
    if (parseFailed) analyser.Report(msg::kParseFileFail, resourceFile);
    ReportNumberChanges(analyser, check.changes);
    return true;
}

struct CallArguments {
    int productType = 0;
    int subtype = 0;
    MessageCallback callback = nullptr;
    const char* topologyFile = nullptr;
    const char* resourceFile = nullptr;
    const char* outputFile = nullptr;
    AnalyserFactory create = nullptr;  // null: CreateAnalyser in the call folder
    AnalysisReport* report = nullptr;  // null for the exported call
    LoopPaths loopPaths = LoopPaths::kUntraced;
    std::string callFolder;        // empty: the current folder
    CallRecord* record = nullptr;  // null for the exported call

    // The arguments of the exported call; the rest as it has them.
    static CallArguments Files(int productType, int subtype, MessageCallback callback, const char* topologyFile,
                               const char* resourceFile, const char* outputFile) {
        CallArguments call;
        call.productType = productType;
        call.subtype = subtype;
        call.callback = callback;
        call.topologyFile = topologyFile;
        call.resourceFile = resourceFile;
        call.outputFile = outputFile;
        return call;
    }

    MessageTarget Target() const { return {callback, record ? record->listener : nullptr}; }
};

int RunPhases(ITopo& analyser, ExportModules& ems, const ProductSettings& settings, const CallArguments& call) {
    // Logged before the callback is set: these two lines reach the log file only.
    analyser.Report(msg::kProductLine, call.productType, call.subtype);
    analyser.Report(msg::kBuildLine, __DATE__, __TIME__);
    analyser.SetCallback(call.callback);
    ApplySettings(analyser, settings);

    // Checked before any file is read or written: the output would overwrite
    // the resource file.
    if (call.outputFile && call.resourceFile && SameFile(call.outputFile, call.resourceFile)) {
        analyser.Report(msg::kOutputIsResource, call.outputFile);
        return -1;
    }
    if (!LoadResource(analyser, ems, call.resourceFile, call.record)) {
        analyser.Report(msg::kResourceUnfound);
        return -1;
    }
    // ems outlives the analyser on every path (RunSerialised).
    analyser.SetCatalogue(&ems);
    analyser.SetAnalysisReport(call.report, call.loopPaths);

    // The phases report their own failures; none of them changes the result.
    const std::string outputPath = PathText(call.outputFile);
    analyser.AnalyseFile(PathText(call.topologyFile), outputPath);
    analyser.BuildFlowchart(outputPath);
    analyser.Report(msg::kSimulateLine);
    analyser.SimulateFlowchart();
    return 0;
}

// The first path of the call that names its log or its image, reported
// straight to the callback: the analyser's constructor would truncate the
// log, and the image phase replaces the image, so neither may be an input or
// the output. True when one does.
bool RefuseCallFile(const CallArguments& call) {
    const struct {
        const char* role;
        const char* path;
    } paths[] = {{"topology", call.topologyFile}, {"resource", call.resourceFile}, {"output", call.outputFile}};
    for (const auto& given : paths) {
        if (!given.path) continue;
        for (const char* callFile : {kLogFileName, flowchart::kImageFileName}) {
            if (!SameFile(given.path, CallFolderFile(call.callFolder, callFile))) continue;
            const Message& refusal = msg::kPathIsCallFile;
            call.Target().Send(refusal.level, refusal.code, FormatText(refusal.format, given.role, given.path, callFile).c_str());
            return true;
        }
    }
    return false;
}

int RunCall(const CallArguments& call, std::unique_ptr<ExportModules>& ems, std::unique_ptr<ITopo>& analyser) {
    ems = std::make_unique<ExportModules>();
    const ProductChoice choice = SelectProduct(call.productType, call.subtype);
    if (choice.analyser != AnalyserClass::None && RefuseCallFile(call)) return -1;
    analyser = call.create ? call.create(choice.analyser) : CreateAnalyser(choice.analyser, call.callFolder);
    if (!analyser) {
        // No analyser: the message goes straight to the callback and the log
        // file is left alone.
        const Message& error = msg::kDeviceTypeError;
        call.Target().Send(error.level, error.code, error.format);
        return -1;
    }
    analyser->SetCallRecord(call.record);
    if (call.record && call.record->checkFields) analyser->SetFieldCheck(&call.record->fields, CheckDepth::kEverything);
    return RunPhases(*analyser, *ems, choice.settings, call);
}

void ReportInternalError(ITopo* analyser, const MessageTarget& target, const char* what) {
    if (analyser)
        analyser->Report(msg::kInternalError, what);
    else
        ReportWithoutAnalyser(target, what);
}

// Runs one call while this thread holds the call lock, so that the analyser
// and its log file are gone before the next call starts.
int RunSerialised(const CallArguments& call) {
    const MessageTarget target = call.Target();
    // Declared in this order so that the analyser (and its log file) goes
    // before the resource record on every path.
    std::unique_ptr<ExportModules> ems;
    std::unique_ptr<ITopo> analyser;
    // Nothing may escape to a C caller.
    try {
        return RunCall(call, ems, analyser);
    } catch (const std::exception& failure) {
        ReportInternalError(analyser.get(), target, failure.what());
    } catch (...) {
        ReportInternalError(analyser.get(), target, "unknown failure");
    }
    return -1;
}

int RunCallLocked(const CallArguments& call);

}  // namespace

int RunMervane(int productType, int subtype, MessageCallback callback, const char* topologyFile,
               const char* resourceFile, const char* outputFile) {
    return RunCallLocked(CallArguments::Files(productType, subtype, callback, topologyFile, resourceFile, outputFile));
}

int RunMervaneWith(AnalyserFactory create, int productType, int subtype, MessageCallback callback,
                   const char* topologyFile, const char* resourceFile, const char* outputFile) {
    CallArguments call = CallArguments::Files(productType, subtype, callback, topologyFile, resourceFile, outputFile);
    call.create = create;
    return RunCallLocked(call);
}

int RunMervaneRecorded(int productType, int subtype, const char* topologyFile, const char* resourceFile,
                       const char* outputFile, const std::string& callFolder, CallRecord& record) {
    record.report = AnalysisReport{};
    CallArguments call = CallArguments::Files(productType, subtype, nullptr, topologyFile, resourceFile, outputFile);
    call.report = &record.report;
    call.callFolder = callFolder;
    call.record = &record;
    return RunCallLocked(call);
}

int RunMervaneReporting(int productType, int subtype, MessageCallback callback, const char* topologyFile,
                        const char* resourceFile, const char* outputFile, AnalysisReport& report,
                        LoopPaths loopPaths) {
    report = AnalysisReport{};
    CallArguments call = CallArguments::Files(productType, subtype, callback, topologyFile, resourceFile, outputFile);
    call.report = &report;
    call.loopPaths = loopPaths;
    return RunCallLocked(call);
}

namespace {

int RunCallLocked(const CallArguments& call) {
    const MessageTarget target = call.Target();
    // Nothing may escape to a C caller; only taking the lock can throw here.
    try {
        // From inside a callback this thread holds the lock already.
        if (CallGuard::ThisThreadInCall()) {
            return RefuseNestedCall([&](const Message& refusal) { target.Send(refusal.level, refusal.code, refusal.format); },
                                    target.Any());
        }
        const CallGuard serialised;
        return RunSerialised(call);
    } catch (const std::exception& failure) {
        ReportWithoutAnalyser(target, failure.what());
    } catch (...) {
        ReportWithoutAnalyser(target, "unknown failure");
    }
    return -1;
}

}  // namespace
