// What one call read and wrote, kept in memory as the call runs, for the
// session API (src/api). The sequence of the call is the same with or without
// a record: the phases still read back the files they read back; the record
// only keeps what they had in hand, so that the tools need not read those
// files again. The exported call keeps no record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "cJson/TopoDocument.h"
#include "checks/FieldCheck.h"
#include "mervane/mervane.h"
#include "topo/AnalysisReport.h"

struct cJSON;
class ExportModules;

// The topology as the file phase read it, before the analysis changes it.
struct TopologyReading {
    const std::string& path;
    const std::string& text;
    const cJSON* tree;  // null when the text is no JSON
    const TopoDocument& document;
    DocumentRead read;
    const FieldCheck* fields;  // what the reading noted, when the record asked (checkFields)
    size_t parsedEnd;          // the offset just after the parsed value
};

// The resource file as the call read it (its catalogue is the call's own,
// alive for the rest of the call); only when the record asks (checkFields).
struct ResourceReading {
    const std::string& path;
    const std::string& text;  // empty: missing, unreadable or empty
    const cJSON* tree;        // null when the text is no JSON
    size_t parsedEnd;         // the offset just after the parsed value
    bool parseFailed;         // the catalogue's reading stopped early
    const FieldCheck& fields;  // what the reading noted (CheckDepth::kEverything)
    const ExportModules& catalogue;
};

// Follows one call from inside the library: its messages as they come (in
// place of a C callback, which carries no state of its own), and the
// topology once it has been read.
class CallListener {
public:
    virtual void Message(int level, int code, const char* text) = 0;
    virtual void TopologyRead(const TopologyReading& reading) = 0;
    // Called before the topology is read; the default notes nothing.
    virtual void ResourceRead(const ResourceReading& reading) { (void)reading; }

protected:
    ~CallListener() = default;
};

// Where the messages of a call go: the listener of its record, or else the
// callback of the exported call (neither: nowhere).
struct MessageTarget {
    MessageCallback callback = nullptr;
    CallListener* listener = nullptr;

    bool Any() const { return callback || listener; }
    void Send(int level, int code, const char* text) const {
        if (listener) {
            listener->Message(level, code, text);
        } else if (callback) {
            callback(level, code, text);
        }
    }
};

struct CallRecord {
    CallListener* listener = nullptr;  // null: messages go to the call's callback
    // Whether the reading of the topology notes everything that validate
    // names (CheckDepth::kEverything), in `fields`, and the listener hears
    // of the resource file's reading (ResourceRead).
    bool checkFields = false;
    FieldCheck fields;

    AnalysisReport report;  // with the image bytes the call built
    // dsplog.txt: opened (so truncated) by this call, and the text it took
    // (kept only when asked for).
    bool logOpened = false;
    bool keepLog = true;
    std::string log;
    // The analysed topology: written by this call, and its text (kept only
    // when asked for: a large text held on while the image phase reads the
    // file back raises the call's peak memory).
    bool outputWritten = false;
    bool keepOutputText = true;
    std::string outputText;
    // The analysed topology as the image phase read it back from the output
    // file (null: it read none), and how much of it the read took in.
    std::unique_ptr<TopoDocument> analysed;
    DocumentRead analysedRead = DocumentRead::kNothing;
    // flowchart.db written by this call (its bytes are report.image).
    bool imageWritten = false;
};
