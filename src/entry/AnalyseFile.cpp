// The file phase: topology file in, analysed topology file out.
#include "cJson/TopoDocument.h"
#include "entry/FileAccess.h"
#include "entry/ITopo.h"

// The document holds what was read either way: an empty document for text of
// another shape, which must not pass for a successful read.
bool ITopo::ReadTopoDocument(TopoDocument& document, const std::string& text) {
    return ReadTopoDocumentText(document, text);
}

std::string ITopo::PrintTopoDocument(const TopoDocument& document) { return document.toString(); }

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
    if (!ReadTopoDocument(mTopos, mstr)) Report(msg::kParseFileFail, inputPath.c_str());
    AnalyseTopos(mTopos);
    mstr = PrintTopoDocument(mTopos);

    FileAccess file;
    if (file.Open(outputPath, true) != 0) {
        Report(msg::kOpenFileFail, outputPath.c_str());
        return -1;
    }
    file.Write(mstr.data(), static_cast<unsigned>(mstr.size()));
    file.Close();
    return 0;
}
