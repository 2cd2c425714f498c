// The analyser: product settings, the message channel Log, and every phase
// and analysis step as a virtual operation, so that a product variant is a
// subclass that replaces single steps. The declaration order of the virtual
// operations is part of the design; keep it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/FieldCheck.h"
#include "entry/CallRecord.h"
#include "entry/Messages.h"
#include "mervane/mervane.h"
#include "platform/LogStream.h"
#include "topo/AnalysisReport.h"
#include "topo/AnalysisTypes.h"
#include "topo/DepthOrder.h"
#include "topo/ReportNotes.h"
#include "topo/UpstreamSets.h"
#include "topo/WalkBudget.h"

#if defined(__GNUC__)
#define MERVANE_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define MERVANE_PRINTF(fmtIndex, argIndex)
#endif

class ExportModules;
struct CallRecord;

// The log file of every call, in the call's folder.
inline constexpr const char* kLogFileName = "dsplog.txt";

// The path of one of a call's own files (the log, the image) in the call
// folder `folder`; the bare name for an empty folder (the current one).
std::string CallFolderFile(const std::string& folder, const char* name);

class ITopo {
public:
    // The log dsplog.txt and the image flowchart.db live in the call folder:
    // the current folder, or `callFolder` (empty: the current folder). The
    // constructor opens and truncates the log there.
    ITopo();
    explicit ITopo(std::string callFolder);

    // Phases of one call.
    virtual int BuildFlowchart(std::string path);
    virtual int SimulateFlowchart();
    virtual int AnalyseFile(std::string inputPath, std::string outputPath);

    // Settings.
    virtual void SetCallback(MessageCallback cb);
    virtual void SetDspMode(int dspCount, int mode, int standalone);
    virtual void SetChannelBase(int base, int link);
    virtual void SetPhyStrides(uint16_t inputStride, uint16_t outputStride);

    virtual ~ITopo();

    // The single message channel: formats printf-style, hands the text to the
    // callback and appends it unchanged to dsplog.txt. Returns the length.
    virtual int Log(int level, int code, const char* format, ...) MERVANE_PRINTF(4, 5);

    // Analysis steps, in the order of the virtual table.
    virtual void DetectLoops(ModuleMap& modules, IdList work);
    virtual int NextPhyId(int dspIndex, int matchDspIndex, int tagId, PhyRow& inputRow, PhyRow& outputRow,
                          int moduleType, int channelCount, int portId);
    virtual int AnalyseTopos(TopoDocument& document);
    virtual LinkTypes GetDspLinkTypes(unsigned sourceDsp, unsigned targetDsp);
    virtual int ResortModules(ModuleMap& modules, IdList& work, IdList& mlist);
    virtual float CalcModuleCpu(jModule& module, float cpu, bool multiChannel);
    virtual int ClassifyInterfaces(IdList& mlist, ModuleMap& modules);
    virtual int AddDummyModules(ModuleMap& modules, IdList& mlist);
    virtual int BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute);
    virtual uint16_t AllocResource(ModuleMap& modules, IdList& mlist);
    virtual int AssignBuffers(IdList& mlist, ModuleMap& modules, JsonReflectList<int>& bufferNum);
    virtual void MarkStandalone(JsonReflectList<jModule>& listModule);
    virtual void AddAecDummies(JsonReflectList<jModule>& listModule);
    virtual void PlaceAecChains(JsonReflectList<jModule>& listModule, IdList& aecModule, IdList& mlist,
                                ModuleMap& modules);
    virtual void CollectModules(JsonReflectList<jModule>& listModule, ModuleMap& modules, IdList& startModule,
                                IdList& aecModule);
    virtual void WriteBackModules(IdList& mlist, ModuleMap& modules, JsonReflectList<jModule>& listModule);

    // Not virtual.
    int ResetLoopMarks(ModuleMap& modules, IdList& mlist);
    uint16_t SumChannelOffsets(ModuleMap& modules, int moduleType, ChannelOffsets& offsets);

    // Flowchart image helpers (not virtual).
    int WriteFlowchart(JsonReflectList<int>& bufferNum, JsonReflectList<jModule>& listModule);
    // The image of the first topology of an analysed document read from path
    // (named in the messages).
    int WriteDocumentImage(TopoDocument& document, const std::string& path);
    // Warns of each DSP buffer count that the image's 16 bits do not hold.
    void WarnBufferCountsCut(const std::vector<int>& bufferNum);
    int SimulateDsp(int dspIndex, const uint8_t* image, uint32_t length);

    // Reports a message of the table in Messages.h.
    template <typename... Args>
    int Report(const Message& message, Args... args) {
        return Log(message.level, message.code, message.format, args...);
    }
    // A message without arguments is passed as text, so that the format
    // checker sees a literal format (no message of the table holds "%%").
    int Report(const Message& message) { return Log(message.level, message.code, "%s", message.format); }
    // Reports msg::kItemSkipped once per module and step.
    void WarnSkipped(const char* step, const std::string& moduleId, const std::string& what);
    // Enters a module that a step creates into `modules`. A document module
    // of the same id keeps its entry, and the step's warning says so: the
    // connections routed to that id then reach the document's module.
    void AddCreatedModule(const char* step, ModuleMap& modules, const std::shared_ptr<jModule>& created);
    // The module whose ports AssignBuffers is numbering. NextPhyId has no
    // module argument; its warnings name this module. The id is held by
    // reference (it is set once per place of a module): it must outlive the
    // numbering of the module's ports.
    void SetNumberedModule(const std::string& id) { numberedModule = &id; }
    void SetNumberedModule(std::string&&) = delete;
    void ForgetNumberedModule() { numberedModule = nullptr; }
    const std::string& NumberedModule() const { return numberedModule ? *numberedModule : noModule; }
    // The module catalogue of this call, the loaded DSP resource file. The
    // entry sets it once the file is loaded; the caller keeps it alive for as
    // long as the analyser runs steps. Null: every lookup finds nothing.
    void SetCatalogue(const ExportModules* resource) { catalogue = resource; }
    const ExportModules* Catalogue() const { return catalogue; }

    // The record this analyser keeps of the call (entry/CallRecord.h), and
    // whose listener takes the messages once the callback is set; null (the
    // exported call): nothing is kept. Set before the first message; the
    // caller keeps it alive for as long as the analyser runs.
    void SetCallRecord(CallRecord* record);

    // The report this analyser fills as the analysis runs; null (the exported
    // call): nothing is noted. The caller keeps it alive for the analysis.
    void SetAnalysisReport(AnalysisReport* report, LoopPaths loopPaths = LoopPaths::kUntraced) {
        analysisReport = report;
        traceLoopPaths = loopPaths == LoopPaths::kTraced;
    }
    // Where the findings of this call's reading of the topology go, and how
    // deep; null (the exported call): the number changes are only warned of.
    // The caller keeps it alive for the file phase.
    void SetFieldCheck(FieldCheck* check, CheckDepth depth) {
        fieldCheck = check;
        fieldDepth = depth;
    }
    // Analyses a topology text in memory and fills the report, writing no
    // file: for the checks of a document that is not compiled. -1 when the
    // text holds no document. ...Tree takes the text parsed already into
    // tree (null when it did not parse).
    int AnalyseText(const std::string& text);
    int AnalyseTree(const std::string& text, const cJSON* tree);
    // Completes the report from the analysed topology (null: none was
    // analysed) and the module ids of the document as read.
    void FinishReport(const jTopo* analysed, const std::vector<std::string>& documentIds);

    // Read access for tests and tools.
    int16_t DspNum() const { return dspNum; }
    int16_t LinkMode() const { return linkMode; }
    uint8_t StandaloneDsp() const { return standaloneDsp; }
    uint8_t ModeFlag() const { return modeFlag; }
    uint16_t ChannelBase() const { return channelBase; }
    uint16_t InputPhyStride() const { return inputPhyStride; }
    uint16_t OutputPhyStride() const { return outputPhyStride; }
    const UpstreamSets& UpstreamIds() const { return upstreamIds; }

protected:
    // The document conversion of the file and image phases, after every other
    // virtual operation: reads a text, given also as parsed into tree (null
    // when it does not parse), into the document, with the observer (when
    // given) watching the read; prints a document.
    virtual DocumentRead ReadTopoDocument(TopoDocument& document, const std::string& text, const cJSON* tree,
                                          ReadObserver* observer);
    // Reads the topology with the field check and reports what the reading
    // did: a read that stopped (named `source`), then each number change.
    DocumentRead ReadReported(TopoDocument& document, const std::string& text, const cJSON* tree,
                              const char* source);
    virtual std::string PrintTopoDocument(const TopoDocument& document);

    // For analysers that write no file (the in-memory analysis, the report of
    // a topology analysed before): no log file, so a call's dsplog.txt stays
    // as it was written.
    struct WithoutLogFile {};
    explicit ITopo(WithoutLogFile) {}

    int LogV(int level, int code, const char* format, va_list args);
    // While one lives, Log formats but passes no text on: for the costs that
    // the report asks of this analyser's CalcModuleCpu after the steps, whose
    // messages belong to no step of the call.
    class MutedLog {
    public:
        explicit MutedLog(ITopo& topo) : topo(topo), wasMuted(topo.logMuted) { topo.logMuted = true; }
        ~MutedLog() { topo.logMuted = wasMuted; }
        MutedLog(const MutedLog&) = delete;
        MutedLog& operator=(const MutedLog&) = delete;

    private:
        ITopo& topo;
        bool wasMuted;
    };
    // AnalyseTopos, with the report completed after it.
    void AnalyseReported(TopoDocument& document);
    // Notes, for the report, the loop that a connection from `feeder` into
    // input `input` of `target` closes; the walk's index stays as it is.
    void NoteLoopCut(const ModuleIndex& index, const std::string& target, int input, const std::string& feeder);
    // For other forms of the loop detection (the tests keep a plain one):
    // the work budget that every walk of the call shares, and the number of
    // ResetLoopMarks calls so far, at which upstream sets of their own are
    // emptied too.
    WalkBudget& LoopWalkBudget() { return walkBudget; }
    // The index that the steps running now share, when it was made over
    // `modules`; else `own`, the caller's index of its own.
    ModuleIndex& IndexFor(const ModuleMap& modules, ModuleIndex& own) {
        return sharedIndex && sharedIndex->Map() == &modules ? *sharedIndex : own;
    }
    unsigned LoopPass() const { return loopPass; }
    // The numbers in `lookup` of the ids of mlist, in list order (a number
    // may name no module). The steps after the AEC chains share the
    // numbering of the final order that AnalyseTopos made; any other list or
    // index is numbered into `own`.
    const std::vector<uint32_t>& NumbersOf(const IdList& mlist, ModuleIndex& lookup, std::vector<uint32_t>& own);
    // Reads a whole input file of the file and image phases into text; false,
    // with "open file" or "read file empty" reported, when there is none.
    bool ReadInputFile(const std::string& path, std::string& text);
    // Replaces the whole file with the bytes (the old file stays whole on any
    // failure); false, with "open file" or "write file" reported, when it was
    // not replaced. The messages name the file `shown` when given (a file of
    // the call folder goes by its bare name, as the call has always named it).
    bool ReplaceOutputFile(const std::string& path, const void* bytes, size_t size, const char* shown = nullptr);
    // The path of one of the call's own files (dsplog.txt, flowchart.db) in
    // the call folder.
    std::string InCallFolder(const char* name) const;
    // Hands one message to the listener of the call record, or else to the
    // callback; nothing before SetCallback.
    void Deliver(int level, int code, const char* text);
    bool HasReceiver() const { return receiving && Target().Any(); }
    MessageTarget Target() const;

    MessageCallback callback = nullptr;
    bool receiving = false;  // SetCallback was called: messages go out from now on
    std::string callFolder;  // empty: the current folder
    CallRecord* callRecord = nullptr;
    LogStream logFile;
    int16_t dspNum = 0;
    uint16_t channelBase = 96;
    int16_t linkMode = 0;
    uint8_t modeFlag = 1;
    uint8_t standaloneDsp = 0;
    uint16_t inputPhyStride = 4;
    uint16_t outputPhyStride = 4;
    UpstreamSets upstreamIds;
    const std::string* numberedModule = nullptr;
    const std::string noModule;  // what NumberedModule gives before any is set
    const ExportModules* catalogue = nullptr;
    AnalysisReport* analysisReport = nullptr;
    bool traceLoopPaths = false;
    FieldCheck* fieldCheck = nullptr;
    CheckDepth fieldDepth = CheckDepth::kNumberChanges;
    ReportNotes reportNotes;

private:
    // dsplog.txt that could not be opened or written: reported once, through
    // the callback only, as soon as there is one. A log that failed a write
    // takes no further text.
    void NoteLogFailure(const Message& failure);
    void ReportLogFailure();
    const Message* logFailure = nullptr;
    bool logFailureReported = false;
    bool logMuted = false;

    std::set<std::pair<std::string, std::string>> warnedSkips;  // (step, module id)
    // The work of the loop detection and ordering walks of this analyser,
    // that is of one call.
    WalkBudget walkBudget;
    unsigned loopPass = 0;
    // The ordering walk's arrays, kept for the walk below each AEC source;
    // and, while a pass (with the allocation after the first, and after the
    // second the steps that number the ordered modules) or PlaceAecChains
    // runs, the module index that its steps share (null otherwise: each step
    // indexes the ids it meets).
    DepthOrder depthOrder;
    ModuleIndex* sharedIndex = nullptr;
    // Numbers the final order once for the steps after the AEC chains.
    void NumberOrder(ModuleIndex& index, const IdList& mlist);
    bool OrderNumbersFit(const IdList& mlist, const ModuleIndex& lookup) const;
    // While the steps after the AEC chains run: the final order (which they
    // leave as it is) and its numbers in sharedIndex.
    const IdList* numberedOrder = nullptr;
    std::vector<uint32_t> orderNumbers;
};
