// What the tools read and show besides a compile: topology documents,
// resource files and the library's types for them (the records, the module
// index, the analysis report, the ids the analysis gives the modules it
// adds, how an id is shown), the JSON Schemas of both file kinds, and
// whether two paths name one file (as the call tells its inputs from its
// outputs).
#pragma once

#include <string>

#include "cJson/TopoDocument.h"
#include "checks/PrintableText.h"
#include "entry/ExportModules.h"
#include "platform/SameFile.h"
#include "topo/AddedModuleIds.h"
#include "topo/AnalysisReport.h"
#include "topo/AnalysisTypes.h"
#include "topo/ModuleTypes.h"
#include "topo/ReportNotes.h"
#include "topo/TopologyIndex.h"

namespace api {

using checks::PrintableId;
using ::SameFile;

// Reads a whole regular file, as the library reads its inputs. False with a
// one-line problem when it cannot be opened, or is empty or unreadable.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem);

// Reads a document from a text as the call reads it.
DocumentRead ReadDocumentText(const std::string& text, TopoDocument& document);

// Reads and parses a topology document. False with a one-line problem when
// the file cannot be read or is not a topology document; a document that
// parsed only in part still loads (the analysis works on the same partial
// reading) and sets `partial`.
bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial = nullptr);

// The first topology of the document, or null.
const jTopo* FirstTopology(const TopoDocument& document);

// Reads a resource file as the call reads it; the number of characters read,
// 0 for none (the call then stops: "dsp resource file unfound.").
int LoadCatalogue(const std::string& path, ExportModules& catalogue);

// The JSON Schema of "topology" or "resource" files; empty for another kind.
std::string SchemaOf(const std::string& kind);

}  // namespace api
