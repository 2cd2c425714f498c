// Runs whole calls of the library on untrusted bytes in a private folder and
// checks what a call must never do, whatever its input: crash, touch its
// input files, lose a message, or fail without saying so. Shared by the fuzz
// targets and by the test that replays their regression corpus.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cJson/json/JsonElement.h"
#include "entry/Entry.h"
#include "entry/Messages.h"
#include "flowchart/FlowchartImage.h"
#include "testkit/PrivateFolder.h"
#include "testkit/Products.h"

namespace fuzzcall {

using testkit::Product;

// Stores the CRC that the image's own bytes call for; false when the image is
// too short to hold one.
inline bool RepairCrc(std::string& image) {
    if (image.size() < 4) return false;
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    const uint32_t crc = flowchart::ImageCrc(bytes, image.size());
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
    return true;
}

inline constexpr const char* kTopologyFile = "topology.json";
inline constexpr const char* kResourceFile = "dsp_resource.json";
inline constexpr const char* kOutputFile = "out.json";
inline constexpr const char* kFlowchartFile = "flowchart.db";
inline constexpr const char* kLogFile = "dsplog.txt";

// What the call is given; a file left unset does not exist.
struct Inputs {
    std::optional<std::string> topology;
    std::optional<std::string> resource;
    std::optional<std::string> flowchart;
};

struct Received {
    int level;
    int code;
    std::string text;
};

struct Outcome {
    int result = 0;
    std::vector<Received> messages;
    std::optional<std::string> output;     // the output file after the call
    std::optional<std::string> flowchart;  // flowchart.db after the call
    std::string log;                       // dsplog.txt after the call
    std::vector<std::string> faults;       // broken promises, empty when none

    bool Has(int level, int code) const {
        for (const Received& m : messages)
            if (m.level == level && m.code == code) return true;
        return false;
    }
    bool HasText(const std::string& text) const {
        for (const Received& m : messages)
            if (m.text == text) return true;
        return false;
    }
};

namespace detail {

inline std::vector<Received>*& Sink() {
    static std::vector<Received>* sink = nullptr;
    return sink;
}

inline void Collect(int level, int code, const char* text) {
    if (Sink()) Sink()->push_back({level, code, text ? text : "<null text>"});
}

inline bool IsDocument(const std::string& text) {
    const JsonElement root(text);
    return root.isObject() && root.get("contents").isObject();
}

// The checks that hold for every call. `given` is what the call was handed.
inline void CheckPromises(const Inputs& given, const Outcome& outcome, std::vector<std::string>& faults) {
    auto fault = [&](const std::string& what) { faults.push_back(what); };

    if (outcome.result != 0 && outcome.result != -1) fault("result " + std::to_string(outcome.result));
    const bool resourceGiven = given.resource && !given.resource->empty();
    if (resourceGiven && outcome.result != 0) fault("a call with a resource file returned -1");
    if (!resourceGiven && outcome.result != -1) fault("a call without a resource file returned 0");

    // Every message is well formed and reaches the log file unchanged, after
    // the product and build lines that only the log file gets.
    std::string logged;
    for (const Received& m : outcome.messages) {
        if (m.level < 0 || m.level > 2) fault("message level " + std::to_string(m.level) + ": " + m.text);
        if (m.level == 2 && m.code != 0) fault("progress message with code " + std::to_string(m.code) + ": " + m.text);
        if (m.text.empty() && m.code != 0) fault("error message without text, code " + std::to_string(m.code));
        if (m.code == msg::kInternalError.code) fault("the call stopped on an internal error: " + m.text);
        logged += m.text;
    }
    const size_t headerEnd = outcome.log.find('\n', outcome.log.find('\n') + 1);
    const std::string afterHeader = headerEnd == std::string::npos ? "" : outcome.log.substr(headerEnd + 1);
    if (afterHeader != logged) fault("dsplog.txt differs from the messages the callback received");

    if (!resourceGiven) {
        if (!outcome.HasText(msg::kResourceUnfound.format)) fault("a missing resource file went unreported");
        return;
    }

    // A topology that is missing, empty or not a document is reported.
    const bool readable = given.topology && !given.topology->empty() && IsDocument(*given.topology);
    if (!given.topology) {
        if (!outcome.Has(msg::kOpenFileFail.level, msg::kOpenFileFail.code)) fault("missing topology unreported");
    } else if (given.topology->empty()) {
        if (!outcome.Has(msg::kReadFileEmpty.level, msg::kReadFileEmpty.code)) fault("empty topology unreported");
    } else if (!readable) {
        if (!outcome.Has(msg::kParseFileFail.level, msg::kParseFileFail.code)) fault("bad topology unreported");
    }
    // Text that yields no document leaves the output alone, as an empty file does.
    if (readable && !outcome.output) fault("no output file written");
    if (given.topology && !readable && outcome.output) fault("an output file written from a topology never read");
    if (outcome.output && !outcome.output->empty() && !IsDocument(*outcome.output))
        fault("the output file is no topology document");

    // An image the call wrote itself always verifies and ends exactly.
    if (outcome.flowchart && outcome.flowchart != given.flowchart) {
        const auto* image = reinterpret_cast<const uint8_t*>(outcome.flowchart->data());
        if (!flowchart::VerifyImage(image, outcome.flowchart->size())) fault("the written flowchart.db fails its CRC");
        if (outcome.HasText(msg::kCrcError.format)) fault("the written flowchart.db was reported as corrupt");
        if (outcome.HasText(msg::kSimCheckError.format)) fault("the written flowchart.db does not end exactly");
    }
    // An image handed in is reported when it does not verify.
    if (given.flowchart && outcome.flowchart == given.flowchart) {
        const auto* image = reinterpret_cast<const uint8_t*>(given.flowchart->data());
        const bool verifies = flowchart::VerifyImage(image, given.flowchart->size());
        if (!verifies && !outcome.HasText(msg::kCrcError.format)) fault("a corrupt flowchart.db went unreported");
    }
}

}  // namespace detail

// One whole call in the (emptied) private folder, then the checks. The
// output file is an input too when the call cannot write it. `create` makes
// the analysers (another maker runs other forms of them).
inline Outcome RunCall(const PrivateFolder& folder, const Product& product, const Inputs& given,
                       AnalyserFactory create = CreateAnalyser) {
    folder.Empty();
    const InFolder inside(folder.Path());
    if (given.topology) WriteBytes(kTopologyFile, *given.topology);
    if (given.resource) WriteBytes(kResourceFile, *given.resource);
    if (given.flowchart) WriteBytes(kFlowchartFile, *given.flowchart);

    Outcome outcome;
    detail::Sink() = &outcome.messages;
    outcome.result = RunMervaneWith(create, product.type, product.subtype, detail::Collect, kTopologyFile,
                                    kResourceFile, kOutputFile);
    detail::Sink() = nullptr;

    outcome.output = ReadBytes(kOutputFile);
    outcome.flowchart = ReadBytes(kFlowchartFile);
    outcome.log = ReadBytes(kLogFile).value_or("");

    if (ReadBytes(kTopologyFile) != given.topology) outcome.faults.push_back("the topology file was changed");
    if (ReadBytes(kResourceFile) != given.resource) outcome.faults.push_back("the resource file was changed");
    // flowchart.db is the call's own output, but one it did not rebuild must
    // be left as it was.
    const bool imageRebuilt = outcome.flowchart && outcome.flowchart != given.flowchart;
    if (given.flowchart && imageRebuilt && !outcome.output)
        outcome.faults.push_back("flowchart.db changed without an analysed topology");
    detail::CheckPromises(given, outcome, outcome.faults);
    return outcome;
}

// Every fault on one line each, with the product, for a crash report.
inline std::string Describe(const Product& product, const Outcome& outcome) {
    std::ostringstream text;
    for (const std::string& fault : outcome.faults)
        text << "product " << product.type << "/" << product.subtype << ": " << fault << "\n";
    return text.str();
}

}  // namespace fuzzcall
