// The file phase: topology file in, analysed topology file out.
#include "cJson/TopoDocument.h"
#include "entry/FileAccess.h"
#include "entry/ITopo.h"
#include "entry/NumberWarnings.h"
#include "entry/PlatformFiles.h"
#include "entry/SameFile.h"

namespace {

enum class DocumentRead { kNothing, kPart, kWhole };

// Reads text into the document. Text that is no topology document yields
// nothing; text whose document holds a member of the wrong shape yields
// what was read before it.
DocumentRead ReadDocument(TopoDocument& document, const std::string& text) {
    if (!IsTopoDocumentText(text)) return DocumentRead::kNothing;
    return document.fromString(text) ? DocumentRead::kWhole : DocumentRead::kPart;
}

}  // namespace

bool ITopo::ReadInputFile(const std::string& path, std::string& text) {
    FileAccess file;
    if (file.Open(path, false) != 0) {
        Report(msg::kOpenFileFail, path.c_str());
        return false;
    }
    if (file.ReadAll(text) == 0) {
        Report(msg::kReadFileEmpty, path.c_str());
        return false;
    }
    return true;
}

bool ITopo::ReplaceOutputFile(const std::string& path, const void* bytes, size_t size) {
    switch (ReplaceFileContent(path, static_cast<const char*>(bytes), size)) {
        case ReplaceResult::kReplaced: return true;
        case ReplaceResult::kNotOpened: Report(msg::kOpenFileFail, path.c_str()); return false;
        case ReplaceResult::kNotWritten: Report(msg::kWriteFileFail, path.c_str()); return false;
    }
    return false;
}

int ITopo::AnalyseFile(std::string inputPath, std::string outputPath) {
    // The input is closed again before the output is written: both may name
    // the same file.
    std::string mstr;
    if (!ReadInputFile(inputPath, mstr)) return -1;

    TopoDocument mTopos;
    const DocumentRead read = ReadDocument(mTopos, mstr);
    if (read != DocumentRead::kWhole) Report(msg::kParseFileFail, inputPath.c_str());
    ReportNumberChanges(*this, TopologyNumberChanges(mstr));
    // Nothing read is handled as an empty file: the output stays as it was.
    if (read == DocumentRead::kNothing) return -1;
    // Written over the topology file itself, the part that could not be read
    // would be lost for good.
    if (read == DocumentRead::kPart && SameFile(inputPath, outputPath)) return -1;
    AnalyseTopos(mTopos);
    mstr = mTopos.toString();
    return ReplaceOutputFile(outputPath, mstr.data(), mstr.size()) ? 0 : -1;
}
