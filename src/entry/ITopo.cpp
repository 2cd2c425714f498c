// The analyser frame: construction with the log file, the setters and the
// message channel.
#include "entry/ITopo.h"

#include "cJson/reflect/TextNumbers.h"

ITopo::ITopo() : ITopo(std::string()) {}

ITopo::ITopo(std::string folder) : callFolder(std::move(folder)) {
    // A FIFO, folder or socket under the log's name takes no text: the
    // messages then reach the callback only.
    if (!logFile.Open(InCallFolder(kLogFileName).c_str())) NoteLogFailure(msg::kOpenFileFail);
}

std::string CallFolderFile(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
#ifdef _WIN32
    const bool separated = last == '/' || last == '\\';
#else
    const bool separated = last == '/';
#endif
    return folder + (separated ? "" : "/") + name;
}

std::string ITopo::InCallFolder(const char* name) const { return CallFolderFile(callFolder, name); }

void ITopo::SetCallRecord(CallRecord* record) {
    callRecord = record;
    if (callRecord) callRecord->logOpened = logFile.IsOpen();
}

MessageTarget ITopo::Target() const { return {callback, callRecord ? callRecord->listener : nullptr}; }

void ITopo::Deliver(int level, int code, const char* text) {
    if (receiving) Target().Send(level, code, text);
}

ITopo::~ITopo() {
    // The last gathered text reaches the file here.
    if (logFile.IsOpen() && !logFile.Close()) NoteLogFailure(msg::kWriteFileFail);
}

void ITopo::SetCallback(MessageCallback cb) {
    callback = cb;
    receiving = true;
    ReportLogFailure();
}

void ITopo::NoteLogFailure(const Message& failure) {
    if (logFailure) return;
    logFailure = &failure;
    ReportLogFailure();
}

void ITopo::ReportLogFailure() {
    if (!logFailure || logFailureReported || !HasReceiver()) return;
    logFailureReported = true;
    const std::string text = FormatText(logFailure->format, kLogFileName);
    Deliver(logFailure->level, logFailure->code, text.c_str());
}

void ITopo::SetDspMode(int dspCount, int mode, int standalone) {
    dspNum = static_cast<int16_t>(dspCount);
    modeFlag = static_cast<uint8_t>(mode);
    standaloneDsp = static_cast<uint8_t>(standalone);
}

void ITopo::SetChannelBase(int base, int link) {
    channelBase = static_cast<uint16_t>(base);
    linkMode = static_cast<int16_t>(link);
}

void ITopo::SetPhyStrides(uint16_t inputStride, uint16_t outputStride) {
    inputPhyStride = inputStride;
    outputPhyStride = outputStride;
}

int ITopo::Log(int level, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = LogV(level, code, format, args);
    va_end(args);
    return length;
}

int ITopo::LogV(int level, int code, const char* format, va_list args) {
    if (!format) format = "";
    // A long module id must not cut the message, so the text has any length;
    // an encoding error gives empty text and length 0.
    const std::string text = FormatTextV(format, args);
    if (logMuted) return static_cast<int>(text.size());
    Deliver(level, code, text.c_str());
    if (analysisReport && level == 1) reportNotes.errors.push_back({code, text});
    if (!logFile.IsOpen() || logFailure) return static_cast<int>(text.size());
    if (!logFile.Write(text.c_str())) {
        NoteLogFailure(msg::kWriteFileFail);
    } else if (callRecord && callRecord->keepLog) {
        callRecord->log += text.c_str();  // as the log took it: up to a zero byte
    }
    return static_cast<int>(text.size());
}

void ITopo::AddCreatedModule(const char* step, ModuleMap& modules, const std::shared_ptr<jModule>& created) {
    if (!modules.emplace(created->id, created).second)
        WarnSkipped(step, created->id, "id already taken by a module of the document");
}

void ITopo::WarnSkipped(const char* step, const std::string& moduleId, const std::string& what) {
    const std::string stepName = step ? step : "";
    if (!warnedSkips.emplace(stepName, moduleId).second) return;
    Report(msg::kItemSkipped, moduleId.c_str(), what.c_str(), stepName.c_str());
}
