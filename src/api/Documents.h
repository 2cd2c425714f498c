// What the tools read and show besides a compile: topology documents,
// resource files and the library's types for them (the records, the module
// index, the analysis report, the ids the analysis gives the modules it
// adds, how an id is shown), the JSON Schemas of both file kinds, and
// whether two paths name one file (as the call tells its inputs from its
// outputs).
#pragma once

#include <cstdint>
#include <string>

#include "cJson/TopoDocument.h"
#include "checks/PrintableText.h"
#include "entry/ExportModules.h"
#include "platform/PlatformFiles.h"
#include "platform/SameFile.h"
#include "topo/AddedModuleIds.h"
#include "topo/AnalysisReport.h"
#include "topo/AnalysisTypes.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/ReportNotes.h"

namespace api {

using checks::PrintableId;
using ::FileKind;
using ::KindOfFile;
using ::SameFile;

// The library's own read of an input: a regular file only (no FIFO or
// device, no open that waits) of at most `limit` bytes, into bytes. The
// problem for each way it fails, naming the file `shown`, else empty; an
// empty file is one only when emptyIsProblem.
std::string ReadInputFile(const std::string& path, const std::string& shown, uint64_t limit, std::string& bytes,
                          bool emptyIsProblem);

// Reads a whole input file as the library does, of at most
// FileAccess::kSizeLimit bytes. False with a one-line problem (naming
// `shown`, else the path) when it cannot be opened, is too large, or is
// empty or unreadable.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem, const std::string& shown = "");

// Reads a document from a text as the call reads it.
DocumentRead ReadDocumentText(const std::string& text, TopoDocument& document);

// Reads and parses a topology document. False with a one-line problem when
// the file cannot be read or is not a topology document; a document that
// parsed only in part still loads (the analysis works on the same partial
// reading) and sets `partial`.
bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial = nullptr,
                      const std::string& shown = "");

// The first topology of the document, or null.
const jTopo* FirstTopology(const TopoDocument& document);

// Reads a resource file as the call reads it; the number of characters read,
// 0 for none (the call then stops: "dsp resource file unfound.").
int LoadCatalogue(const std::string& path, ExportModules& catalogue);

// The JSON Schema of "topology" or "resource" files; empty for another kind.
std::string SchemaOf(const std::string& kind);

}  // namespace api
