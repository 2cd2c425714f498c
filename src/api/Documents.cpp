/*
 * Loading a topology runs in steps: the file is read under a size limit, its text parsed, and the
 * tree read into records, stopping at the first failure. Problems travel as text, and an empty
 * string means success. The catalogue and schema functions stand apart from that path.
 */
#include "api/Documents.h"

#include "cJson/json/JsonSchema.h"
#include "cJson/json/JsonText.h"
#include "entry/FileAccess.h"
#include "platform/RegularFile.h"

namespace api {

std::string ReadInputFile(const std::string& path, const std::string& shown, uint64_t limit, std::string& bytes,
                          bool emptyIsProblem) {
    switch (ReadRegularFile(path, limit, bytes)) {
        case FileRead::kRead: return "";
        case FileRead::kNotOpened: return "cannot open " + shown;
        case FileRead::kTooLarge: return shown + " is too large (more than " + std::to_string(limit) + " bytes)";
        case FileRead::kEmpty: return emptyIsProblem ? shown + " is empty or cannot be read" : "";
        // Shares the wording below with an empty file that counts as a problem.
        case FileRead::kNotRead: break;
    }
    return shown + " is empty or cannot be read";
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem, const std::string& shown) {
    // Assigning the result also clears any problem left in the caller's string from an earlier
    // call.
    problem = ReadInputFile(path, shown.empty() ? path : shown, static_cast<uint64_t>(FileAccess::kSizeLimit), text,
                            true);
    return problem.empty();
}

DocumentRead ReadDocumentText(const std::string& text, TopoDocument& document) {
    // The temporary that Parse returns lives until this full expression ends, so the pointer from
    // get() holds throughout the read.
    return ReadTopoDocumentTree(document, jsontext::Parse(text).get());
}

bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial,
                      const std::string& shown) {
    std::string text;
    if (!ReadWholeFile(path, text, problem, shown)) return false;
    const DocumentRead read = ReadDocumentText(text, document);
    if (read == DocumentRead::kNothing) {
        problem = (shown.empty() ? path : shown) + " is not a topology document (no object under \"contents\")";
        return false;
    }
    // Set only on success; after a false return the caller's flag keeps its old value.
    if (partial) *partial = read == DocumentRead::kPart;
    return true;
}

const jTopo* FirstTopology(const TopoDocument& document) {
    const auto& topologies = document.contents.list_topo.getVec();
    // The document keeps ownership, so the pointer must not outlive it; a first entry that holds
    // nothing also gives null.
    return topologies.empty() ? nullptr : topologies.front().get();
}

int LoadCatalogue(const std::string& path, ExportModules& catalogue) { return catalogue.LoadFile(path); }

std::string SchemaOf(const std::string& kind) {
    if (kind == "topology") return jsonschema::RecordSchemaText(TopoDocument(), "Mervane topology document");
    if (kind == "resource") return jsonschema::RecordSchemaText(ExportModules(), "Mervane DSP resource file");
    return std::string();
}

}  // namespace api
