// The file phase: topology file in, analysed topology file out.
#include <utility>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonText.h"
#include "entry/FileAccess.h"
#include "entry/ITopo.h"
#include "checks/NumberWarnings.h"
#include "platform/PlatformFiles.h"
#include "platform/SameFile.h"

DocumentRead ITopo::ReadTopoDocument(TopoDocument& document, const std::string&, const cJSON* tree,
                                     ReadObserver* observer) {
    return ReadTopoDocumentTree(document, tree, observer);
}

DocumentRead ITopo::ReadReported(TopoDocument& document, const std::string& text, const cJSON* tree,
                                 const char* source) {
    FieldObserver observer = TopologyFieldObserver(fieldCheck ? fieldDepth : CheckDepth::kNumberChanges);
    const DocumentRead read = ReadTopoDocument(document, text, tree, &observer);
    FieldCheck check = FinishTopologyCheck(observer, read, text, tree);
    if (read != DocumentRead::kWhole) Report(msg::kParseFileFail, source);
    ReportNumberChanges(*this, check.changes);
    if (fieldCheck) *fieldCheck = std::move(check);
    return read;
}

std::string ITopo::PrintTopoDocument(const TopoDocument& document) { return document.toString(); }

bool ITopo::ReadInputFile(const std::string& path, std::string& text) {
    switch (ReadInput(path, text)) {
        case FileRead::kRead: return true;
        case FileRead::kNotOpened: Report(msg::kOpenFileFail, path.c_str()); return false;
        case FileRead::kTooLarge: Report(msg::kReadFileTooLarge, path.c_str()); return false;
        case FileRead::kEmpty:
        case FileRead::kNotRead: Report(msg::kReadFileEmpty, path.c_str()); return false;
    }
    return false;
}

bool ITopo::ReplaceOutputFile(const std::string& path, const void* bytes, size_t size, const char* shown) {
    if (!shown) shown = path.c_str();
    switch (ReplaceFileContent(path, static_cast<const char*>(bytes), size)) {
        case ReplaceResult::kReplaced: return true;
        case ReplaceResult::kNotOpened: Report(msg::kOpenFileFail, shown); return false;
        case ReplaceResult::kNotWritten: Report(msg::kWriteFileFail, shown); return false;
    }
    return false;
}

namespace {

const jTopo* FirstTopology(const TopoDocument& document) {
    const auto& topos = document.contents.list_topo.getVec();
    return topos.empty() ? nullptr : topos.front().get();
}

std::vector<std::string> ModuleIds(const jTopo* topo) {
    std::vector<std::string> ids;
    if (!topo) return ids;
    for (const auto& module : topo->list_module.getVec())
        if (module) ids.push_back(module->id);
    return ids;
}

}  // namespace

void ITopo::AnalyseReported(TopoDocument& document) {
    // The ids as read: the modules that the analysis leaves out are those the
    // analysed topology no longer holds.
    const std::vector<std::string> documentIds =
        analysisReport ? ModuleIds(FirstTopology(document)) : std::vector<std::string>{};
    AnalyseTopos(document);
    FinishReport(FirstTopology(document), documentIds);
}

int ITopo::AnalyseText(const std::string& text) { return AnalyseTree(text, jsontext::Parse(text).get()); }

int ITopo::AnalyseTree(const std::string& text, const cJSON* tree) {
    TopoDocument document;
    const DocumentRead read = ReadReported(document, text, tree, "(text)");
    if (read == DocumentRead::kNothing) return -1;
    AnalyseReported(document);
    return 0;
}

int ITopo::AnalyseFile(std::string inputPath, std::string outputPath) {
    // The input is closed again before the output is written: both may name
    // the same file.
    std::string mstr;
    if (!ReadInputFile(inputPath, mstr)) return -1;

    TopoDocument mTopos;
    DocumentRead read = DocumentRead::kNothing;
    {
        // One parse for the read and the number check; the tree goes before
        // the analysis starts.
        size_t parsedEnd = 0;
        const jsontext::Tree tree = jsontext::Parse(mstr, parsedEnd);
        read = ReadReported(mTopos, mstr, tree.get(), inputPath.c_str());
        if (callRecord && callRecord->listener)
            callRecord->listener->TopologyRead({inputPath, mstr, tree.get(), mTopos, read, fieldCheck, parsedEnd});
    }
    // Nothing read is handled as an empty file: the output stays as it was.
    if (read == DocumentRead::kNothing) return -1;
    // Written over the topology file itself, the part that could not be read
    // would be lost for good.
    if (read == DocumentRead::kPart && SameFile(inputPath, outputPath)) return -1;
    AnalyseReported(mTopos);
    mstr = PrintTopoDocument(mTopos);
    const bool written = ReplaceOutputFile(outputPath, mstr.data(), mstr.size());
    if (callRecord) {
        callRecord->outputWritten = written;
        if (callRecord->keepOutputText) callRecord->outputText = std::move(mstr);
    }
    return written ? 0 : -1;
}
