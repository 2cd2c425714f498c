// Bad input never hurts: every saved input of the fuzz targets (the
// regression corpus, tests/data/regressions/<target>/) and the shared JSON
// parsing suite run through whole calls for every product type. Each call
// must return, leave its input files as they were, hand every message to the
// callback and the log file alike, and say what was wrong with its input
// (the checks of fuzz/FuzzCall.h). A table of typical bad inputs states the
// message that each one yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/FuzzCall.h"
#include "testkit/TopologyEdits.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using fuzzcall::Inputs;
using fuzzcall::Outcome;
using fuzzcall::Product;

// The three folders below are built from the source and shared corpus roots, so the tests do not
// depend on the current directory, which calls here may change.
fs::path RegressionDir() { return testsupport::SourceDir() / "tests" / "data" / "regressions"; }
fs::path SeedDir() { return testsupport::SourceDir() / "fuzz" / "seeds"; }
fs::path JsonSuiteDir() { return testsupport::SharedCorpus() / "json-test-suite"; }

// A seed that cannot be read yields an empty text, not an error, so a renamed seed file first
// shows as odd messages from the calls that use it.
std::string SeedText(const std::string& relative) { return fuzzcall::ReadBytes(SeedDir() / relative).value_or(""); }

// The file is read on the first call and kept for the rest of the run. A local static also avoids
// depending on the initialisation order of other globals, and callers may hold on to the
// reference. The two topologies below work the same way.
const std::string& Catalogue() {
    static const std::string text = SeedText("resource/catalogue.json");
    return text;
}

const std::string& BaseTopology() {
    static const std::string text = SeedText("topology/base.json");
    return text;
}

const std::string& MinimalTopology() {
    static const std::string text = SeedText("topology/minimal.json");
    return text;
}

std::string Faults(const Product& product, const Outcome& outcome) { return fuzzcall::Describe(product, outcome); }

// ---------------------------------------------------------------------------
// The regression corpus, replayed the way each target runs its input.

struct SavedInput {
    // Names the corpus folder and also selects, in CallInputs, which part of a call the bytes of
    // the file stand for.
    std::string target;  // fuzz_topology, fuzz_resource, fuzz_flowchart, fuzz_structured
    fs::path file;
};

// Makes failure output show target and file name, enough to find the input in the corpus.
void PrintTo(const SavedInput& input, std::ostream* out) {
    *out << input.target << "/" << input.file.filename().string();
}

// Collects the parameters for RegressionReplay before any test body runs, so a new file in a
// target's folder becomes a test without a change here.
std::vector<SavedInput> SavedInputs() {
    std::vector<SavedInput> inputs;
    std::error_code missing;
    for (const char* target : {"fuzz_topology", "fuzz_resource", "fuzz_flowchart", "fuzz_structured"}) {
        const fs::path dir = RegressionDir() / target;
        std::vector<fs::path> files;
        // With the error code a missing folder gives an empty range instead of an exception, and
        // the target just adds no inputs.
        for (const auto& entry : fs::directory_iterator(dir, missing))
            if (entry.is_regular_file()) files.push_back(entry.path());
        // Directory iteration has no specified order; sorting keeps the order of the tests the
        // same on every machine.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) inputs.push_back({target, file});
    }
    return inputs;
}

// Googletest accepts only letters, digits and underscores in such names, so the rest is replaced:
// fuzz_topology with not-json.json becomes topology_not_json_json. Names must also be unique, so
// two files in one folder may not differ in punctuation alone.
std::string TestName(const ::testing::TestParamInfo<SavedInput>& info) {
    // Drops the five characters of "fuzz_", which each target name starts with.
    std::string name = info.param.target.substr(5) + "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The call inputs of one saved input, as its target builds them; a
// flowchart image also goes in with its CRC repaired, as the target does.
std::vector<Inputs> CallInputs(const SavedInput& saved) {
    // A file that cannot be read counts as empty here; callers that care must check that it exists
    // first.
    const std::string bytes = fuzzcall::ReadBytes(saved.file).value_or("");
    Inputs inputs;
    // The bytes take the place of one file and the other comes from a seed, so what goes wrong can
    // be put down to the saved input.
    if (saved.target == "fuzz_topology") {
        inputs.topology = bytes;
        inputs.resource = Catalogue();
    } else if (saved.target == "fuzz_resource") {
        inputs.topology = BaseTopology();
        inputs.resource = bytes;
    } else if (saved.target == "fuzz_flowchart") {
        // An empty object still parses as a resource file. The topology stays unset, so the image
        // under test is the saved one.
        inputs.resource = std::string("{}");
        inputs.flowchart = bytes;
        std::string repaired = bytes;
        // A damaged image usually stops at the CRC check; with the CRC repaired the same bytes
        // reach the record checks behind it. If the repair fails or changes nothing, a second run
        // would repeat the first, so one input is enough.
        if (fuzzcall::RepairCrc(repaired) && repaired != bytes) {
            Inputs withCrc = inputs;
            withCrc.flowchart = repaired;
            // The image as saved comes first, and BadInputReport relies on that when it takes the
            // front element.
            return {inputs, withCrc};
        }
    } else {
        // The reader works on the memory of bytes, which lives until the function returns.
        topoedits::ByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // The first byte picks the seed, reduced modulo the number of seeds so that any value is a
        // valid index.
        const topoedits::Seed seed(SeedText(topoedits::kSeedFiles[reader.Next() % topoedits::kSeedCount]));
        // The byte must still be consumed, or the edits that follow would be decoded one byte off
        // from what the target did with the same input.
        reader.Next();  // the product byte: every product runs here
        inputs.topology = topoedits::EditedTopology(seed, reader);
        inputs.resource = Catalogue();
    }
    return {inputs};
}

class RegressionReplay : public ::testing::TestWithParam<SavedInput> {
protected:
    // Googletest creates a new fixture for each saved input, so each gets its own folder; all
    // products and variants of that input share it, one call after another.
    fuzzcall::PrivateFolder folder;
};

TEST_P(RegressionReplay, EveryProductKeepsEveryPromise) {
    for (const Inputs& inputs : CallInputs(GetParam())) {
        for (const Product& product : testkit::AllProducts()) {
            // The steady clock is not affected by changes to the system time, so the measured
            // duration cannot jump.
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = fuzzcall::RunCall(folder, product, inputs);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // EXPECT lets the loop go on, so one run lists all products that fail on this input.
            EXPECT_TRUE(outcome.faults.empty()) << Faults(product, outcome);
            // Saved inputs are small; a slow one is a hang that came back.
            EXPECT_LT(seconds, 10.0) << "product " << product.type << "/" << product.subtype;
        }
    }
}

// ValuesIn calls SavedInputs once to fix the list, and TestName turns each file into a readable
// test name.
INSTANTIATE_TEST_SUITE_P(Corpus, RegressionReplay, ::testing::ValuesIn(SavedInputs()), TestName);

// ---------------------------------------------------------------------------
// Typical bad inputs and what the call says about each (base product 14).

struct BadInput {
    const char* name;
    const char* target;    // the corpus folder that holds the file
    const char* file;
    // Level, code and text must all match exactly, including the line end where the text has one.
    testsupport::Recorded expected;  // one of the messages of the call
};

void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name << " (" << c.target << "/" << c.file << ")"; }

// A row states one message that must be among those of the call, since a bad input can lead to
// further messages in later phases. Two rows describe input that is accepted: the byte-order mark
// and the other image version expect a level 2 message instead of an error. A new row needs its
// file in the folder of its target.
const BadInput kBadInputs[] = {
    {"TopologyNotJson", "fuzz_topology", "not-json.json", {1, 7, "parse file topology.json fail.\n"}},
    {"TopologyCutShort", "fuzz_topology", "truncated.json", {1, 7, "parse file topology.json fail.\n"}},
    {"TopologyArray", "fuzz_topology", "top-level-array.json", {1, 7, "parse file topology.json fail.\n"}},
    {"TopologyWithoutContents", "fuzz_topology", "no-contents.json", {1, 7, "parse file topology.json fail.\n"}},
    {"TopologyPortListObject", "fuzz_topology", "port-list-object.json", {1, 7, "parse file topology.json fail.\n"}},
    {"TopologyDeepNesting", "fuzz_topology", "deep-nesting.json", {1, 7, "parse file topology.json fail.\n"}},
    // cJSON skips a leading byte-order mark: the document is read.
    {"TopologyByteOrderMark", "fuzz_topology", "byte-order-mark.json", {2, 0, "Topo version 1.\n"}},
    {"TopologyEmpty", "fuzz_topology", "empty.json", {1, 6, "read file topology.json empty.\n"}},
    {"TopologyWithoutTopo", "fuzz_topology", "missing-keys.json", {1, 8, "no topology in out.json, flowchart not built.\n"}},
    {"InputIndexOutOfRange", "fuzz_topology", "input-index-out-of-range.json", {1, 4, "module:B id:5 overflow\n"}},
    {"Loop", "fuzz_topology", "loop.json", {0, 0, "Detected a loop in module input B#1.\n"}},
    {"SelfLoop", "fuzz_topology", "self-loop.json", {0, 0, "Detected a loop in module input B#1.\n"}},
    {"NumbersOutOfRange", "fuzz_topology", "numbers-out-of-range.json",
     {0, 2, "module A: rx_num 100000 does not fit a byte, flowchart record cut to fit.\n"}},
    {"ValuesOfWrongKinds", "fuzz_topology", "wrong-value-kinds.json", {1, 8, "no module in out.json, flowchart not built.\n"}},
    {"ConnectionIndexNotANumber", "fuzz_topology", "connection-index-not-number.json",
     {0, 2, "module A: list_port_tx[0].list_next_port[3].id \"one\" read as 0.\n"}},
    {"ResourceNotJson", "fuzz_resource", "not-json.json", {1, 7, "parse file dsp_resource.json fail.\n"}},
    {"ResourceModulesObject", "fuzz_resource", "modules-object.json", {1, 7, "parse file dsp_resource.json fail.\n"}},
    {"ResourceEntryNotObject", "fuzz_resource", "entry-not-object.json", {1, 7, "parse file dsp_resource.json fail.\n"}},
    {"ResourceCutShort", "fuzz_resource", "truncated.json", {1, 7, "parse file dsp_resource.json fail.\n"}},
    {"ResourceEmpty", "fuzz_resource", "empty.json", {1, 10, "dsp resource file unfound."}},
    {"ResourceNumbersNotNumbers", "fuzz_resource", "numbers-not-numbers.json",
     {0, 2, "module modules[1]: cpu_ulitity 1e400 read as 0.\n"}},
    {"ImageCorrupt", "fuzz_flowchart", "bad-crc.db", {1, 11, "CRC verify error.\n"}},
    {"ImageTooShort", "fuzz_flowchart", "three-bytes.db", {1, 11, "CRC verify error.\n"}},
    {"ImageEmpty", "fuzz_flowchart", "empty.db", {1, 11, "CRC verify error.\n"}},
    {"ImageRecordCut", "fuzz_flowchart", "cut-record.db", {2, 0, "check flowchart some error!\n"}},
    {"ImageTrailingBytes", "fuzz_flowchart", "trailing-bytes.db", {2, 0, "check flowchart some error!\n"}},
    {"ImagePortKind", "fuzz_flowchart", "port-kind-out-of-range.db", {1, 12, "Module 1 input port0 data type error.\n"}},
    {"ImageOtherVersion", "fuzz_flowchart", "version-2.db", {2, 0, "DSP data version 2.\n"}},
};

class BadInputReport : public ::testing::TestWithParam<BadInput> {
protected:
    fuzzcall::PrivateFolder folder;
};

TEST_P(BadInputReport, NamesWhatIsWrong) {
    const BadInput& c = GetParam();
    // Built as a SavedInput so that the file passes through the same CallInputs as in the replay.
    const SavedInput saved{c.target, RegressionDir() / c.target / c.file};
    // CallInputs would turn a missing file into empty text, and a row such as ImageEmpty could
    // then pass without its file.
    ASSERT_TRUE(fs::exists(saved.file)) << saved.file;
    const Product base{14, 0};
    // The front element is the input as saved. For an image this matters: bad-crc.db must keep its
    // wrong CRC to yield the CRC message.
    const Outcome outcome = fuzzcall::RunCall(folder, base, CallInputs(saved).front());
    EXPECT_TRUE(outcome.faults.empty()) << Faults(base, outcome);
    // All received messages are gathered while searching, so a failure shows what the call said
    // instead. The printing names ::operator<< in full to pick the operator at global scope.
    std::ostringstream received;
    bool found = false;
    for (const auto& m : outcome.messages) {
        // The call's own message type is copied into Recorded, field by field, to be compared and
        // printed like the expected one.
        const testsupport::Recorded message{m.level, m.code, m.text};
        found = found || message == c.expected;
        ::operator<<(received << "  ", message) << "\n";
    }
    std::ostringstream expected;
    ::operator<<(expected, c.expected);
    EXPECT_TRUE(found) << "expected " << expected.str() << " among\n" << received.str();
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputReport, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// A missing topology file, or no paths at all, is reported and the call
// still returns.
TEST(BadInputPaths, MissingFilesAndNullPaths) {
    fuzzcall::PrivateFolder folder;
    const Product base{14, 0};
    // The topology and the flowchart are left unset, which means no such file, unlike an empty
    // string.
    Inputs noTopology;
    noTopology.resource = Catalogue();
    const Outcome outcome = fuzzcall::RunCall(folder, base, noTopology);
    EXPECT_TRUE(outcome.faults.empty()) << Faults(base, outcome);
    // The three messages show that a missing topology does not end the call: the flowchart phase
    // still looks for out.json and the DSP phase still tries to open its image.
    EXPECT_TRUE(outcome.HasText("open file topology.json fail.\n"));
    EXPECT_TRUE(outcome.HasText("open file out.json fail.\n"));
    EXPECT_TRUE(outcome.HasText("DSP open file 'flowchart.dat' fail.\n"));

    // From here on files are named relative to the private folder, so the guard must stay alive
    // until the last check.
    const fuzzcall::InFolder inside(folder.Path());
    testsupport::MessageRecorder recorder;
    // Without a resource path the call stops with -1, since no resource file is in the folder yet.
    EXPECT_EQ(RunMervane(14, 0, testsupport::MessageRecorder::Callback, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(recorder.Contains("dsp resource file unfound."));
    fuzzcall::WriteBytes("dsp_resource.json", Catalogue());
    // Clears the messages of the first call, so the next check can match only what the second call
    // sends.
    recorder.messages.clear();
    // With a resource file given, a null topology path is no longer fatal: the call returns 0 and
    // the path is reported as "(null)".
    EXPECT_EQ(RunMervane(14, 0, testsupport::MessageRecorder::Callback, nullptr, "dsp_resource.json", nullptr), 0);
    EXPECT_TRUE(recorder.Contains("open file (null) fail.\n"));
    // The resource file is an input and must hold the same bytes after the call.
    EXPECT_EQ(fuzzcall::ReadBytes("dsp_resource.json"), Catalogue());
}

// The checks themselves: an outcome that breaks a promise is caught.
TEST(CallPromises, BrokenPromisesAreCaught) {
    Inputs notJson;
    notJson.topology = std::string("not json");
    notJson.resource = Catalogue();
    // The log of a call opens with these two lines. They are put before each log made here, so
    // that a missing header is not what gets reported.
    const std::string header = "product type 14 subtype 0.\nDLL Build Date:x,Time y.\n";
    auto outcome = [&](std::vector<fuzzcall::Received> messages, std::string log) {
        Outcome o;
        o.messages = std::move(messages);
        o.log = header + log;
        return o;
    };
    const fuzzcall::Received parseFail{1, 7, "parse file topology.json fail.\n"};
    // This outcome reports the parse error properly, in the callback and in the log; the output
    // text set below is its one departure.
    Outcome written = outcome({parseFail}, parseFail.text);
    written.output = std::string(R"({"contents":{}})");
    struct Broken {
        const char* what;
        Outcome outcome;
    };
    // The second row has the message without its log line. The rows with an extra message also add
    // its text to the log, so that it is the code 3 on a level 2 message, or the internal error
    // itself, that must be caught.
    const std::vector<Broken> broken = {
        {"bad input unreported", outcome({}, "")},
        {"message missing from the log", outcome({parseFail}, "")},
        {"progress with a code", outcome({parseFail, {2, 3, "x\n"}}, parseFail.text + "x\n")},
        {"internal error", outcome({parseFail, {1, 14, "internal error: x, call stopped.\n"}},
                                   parseFail.text + "internal error: x, call stopped.\n")},
        {"output written from text that is no document", written},
    };
    for (const Broken& b : broken) {
        std::vector<std::string> faults;
        fuzzcall::detail::CheckPromises(notJson, b.outcome, faults);
        EXPECT_FALSE(faults.empty()) << b.what;
    }
    // The counterpart: the same bad input, reported and logged as it should be, must give no
    // fault. Without this check a CheckPromises that objected to everything would pass the loop
    // above.
    std::vector<std::string> none;
    fuzzcall::detail::CheckPromises(notJson, outcome({parseFail}, parseFail.text), none);
    EXPECT_TRUE(none.empty()) << ::testing::PrintToString(none);
}

// ---------------------------------------------------------------------------
// The shared JSON parsing suite as topology and as resource file. Whatever
// the file, the call keeps its promises; a file that is no topology document
// (none of them is one) or no JSON object is reported as unparsable.

std::vector<fs::path> JsonSuiteFiles() {
    // A missing suite folder leaves the list empty, which the fixture turns into a skipped test.
    // Sorting gives failures a stable order.
    std::vector<fs::path> files;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(JsonSuiteDir(), missing))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class JsonSuiteReplay : public ::testing::Test {
protected:
    void SetUp() override {
        files = JsonSuiteFiles();
        // A skip in SetUp keeps the test body from running, so a checkout without the suite does
        // not count as a pass.
        if (files.empty()) GTEST_SKIP() << "no JSON suite in " << JsonSuiteDir();
    }
    fuzzcall::PrivateFolder folder;
    std::vector<fs::path> files;
};

TEST_F(JsonSuiteReplay, AsTopology) {
    for (const fs::path& file : files) {
        Inputs inputs;
        inputs.topology = fuzzcall::ReadBytes(file).value_or("");
        inputs.resource = Catalogue();
        for (const Product& product : testkit::ClassProducts()) {
            const Outcome outcome = fuzzcall::RunCall(folder, product, inputs);
            EXPECT_TRUE(outcome.faults.empty()) << file.filename() << "\n" << Faults(product, outcome);
            // An empty file is reported as empty, with code 6, so the parse error with code 7 is
            // demanded just for files that hold some text.
            EXPECT_TRUE(outcome.Has(1, 7) || inputs.topology->empty()) << file.filename();
        }
    }
}

TEST_F(JsonSuiteReplay, AsResource) {
    for (const fs::path& file : files) {
        Inputs inputs;
        inputs.topology = MinimalTopology();
        inputs.resource = fuzzcall::ReadBytes(file).value_or("");
        // Decides what to expect by parsing the text with JsonElement: anything but an object at
        // the top level must be reported as unparsable. The suite also holds valid objects, for
        // which no parse message is demanded.
        const bool object = JsonElement(*inputs.resource).isObject();
        for (const Product& product : testkit::ClassProducts()) {
            const Outcome outcome = fuzzcall::RunCall(folder, product, inputs);
            EXPECT_TRUE(outcome.faults.empty()) << file.filename() << "\n" << Faults(product, outcome);
            // An empty resource file is left out because it is reported as unfound, not as
            // unparsable.
            if (!inputs.resource->empty() && !object) {
                EXPECT_TRUE(outcome.HasText("parse file dsp_resource.json fail.\n")) << file.filename();
            }
            // Without a catalogue entry every module is reported.
            if (!inputs.resource->empty() && product.type == 14) {
                EXPECT_TRUE(outcome.HasText("module id A is not int the dsp resource file.\n")) << file.filename();
            }
        }
    }
}

}  // namespace
