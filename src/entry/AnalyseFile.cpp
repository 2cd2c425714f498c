// The file phase: topology file in, analysed topology file out.
#include "cJson/TopoDocument.h"
#include "entry/FileAccess.h"
#include "entry/ITopo.h"
#include "entry/NumberWarnings.h"

namespace {

// Reads text into the document; false when the text is no topology document
// or part of it was dropped. The document holds what was read either way: an
// empty document for text of another shape, which must not pass for a
// successful read.
bool ReadDocument(TopoDocument& document, const std::string& text) {
    const bool shaped = IsTopoDocumentText(text);
    const bool complete = document.fromString(text);
    return shaped && complete;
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

int ITopo::AnalyseFile(std::string inputPath, std::string outputPath) {
    // The input is closed again before the output opens: both may name the
    // same file.
    std::string mstr;
    if (!ReadInputFile(inputPath, mstr)) return -1;

    TopoDocument mTopos;
    if (!ReadDocument(mTopos, mstr)) Report(msg::kParseFileFail, inputPath.c_str());
    ReportNumberChanges(*this, TopologyNumberChanges(mstr));
    AnalyseTopos(mTopos);
    mstr = mTopos.toString();

    FileAccess file;
    if (file.Open(outputPath, true) != 0) {
        Report(msg::kOpenFileFail, outputPath.c_str());
        return -1;
    }
    file.Write(mstr.data(), static_cast<unsigned>(mstr.size()));
    file.Close();
    return 0;
}
