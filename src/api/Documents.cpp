#include "api/Documents.h"

#include "cJson/json/JsonSchema.h"
#include "cJson/json/JsonText.h"
#include "entry/FileAccess.h"

namespace api {

bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem) {
    FileAccess file;
    if (file.Open(path, false) != 0) {
        problem = "cannot open " + path;
        return false;
    }
    if (file.ReadAll(text) == 0) {
        problem = path + " is empty or cannot be read";
        return false;
    }
    file.Close();
    return true;
}

DocumentRead ReadDocumentText(const std::string& text, TopoDocument& document) {
    return ReadTopoDocumentTree(document, jsontext::Parse(text).get());
}

bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial) {
    std::string text;
    if (!ReadWholeFile(path, text, problem)) return false;
    const DocumentRead read = ReadDocumentText(text, document);
    if (read == DocumentRead::kNothing) {
        problem = path + " is not a topology document (no object under \"contents\")";
        return false;
    }
    if (partial) *partial = read == DocumentRead::kPart;
    return true;
}

const jTopo* FirstTopology(const TopoDocument& document) {
    const auto& topologies = document.contents.list_topo.getVec();
    return topologies.empty() ? nullptr : topologies.front().get();
}

int LoadCatalogue(const std::string& path, ExportModules& catalogue) { return catalogue.LoadFile(path); }

std::string SchemaOf(const std::string& kind) {
    if (kind == "topology") return jsonschema::RecordSchemaText(TopoDocument(), "Mervane topology document");
    if (kind == "resource") return jsonschema::RecordSchemaText(ExportModules(), "Mervane DSP resource file");
    return std::string();
}

}  // namespace api
