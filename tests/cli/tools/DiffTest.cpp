// `mervane diff`: two compiles of one input are the same, one edit shows as
// exactly that change, the order and forms of the changes, and the inputs
// that are trouble.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/tools/ToolTestSupport.h"
#include "flowchart/FlowchartImage.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

using testsupport::ReadFile;
using testsupport::WriteFile;
using tooltest::CompiledTopology;
using tooltest::Lines;
using tooltest::RunTool;

namespace {

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Owns the parsed tree, and is null when the text is not JSON, so callers assert it before they
// use get().
Json ParseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str()), cJSON_Delete); }

// The text is allocated by cJSON and has to go back through cJSON_free; the returned string is a
// copy made before that happens.
std::string PrintJson(const cJSON* json) {
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(json), cJSON_free);
    return text.get();
}

// Looks in the first topology only. The result belongs to document and must not be deleted or
// outlive it; it is null when no module has the id. Each module passed on the way needs a string
// id, since valuestring is read without a check.
cJSON* ModuleOf(cJSON* document, const std::string& id) {
    cJSON* topo = cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetObjectItem(document, "contents"), "list_topo"), 0);
    cJSON* module = nullptr;
    cJSON_ArrayForEach(module, cJSON_GetObjectItem(topo, "list_module")) {
        if (id == cJSON_GetObjectItem(module, "id")->valuestring) return module;
    }
    return nullptr;
}

std::filesystem::path Example(const char* file) { return testsupport::SourceDir() / "examples" / "base-two-dsp" / file; }

// The two-DSP example compiled twice, in two folders.
class DiffCompiles : public ::testing::Test {
protected:
    // Paths in the folders of the first and second compile. The tests write their altered files
    // through B, so the first compile stays as the unchanged side.
    std::string A(const char* file) const { return (first.Dir() / file).string(); }
    std::string B(const char* file) const { return (second.Dir() / file).string(); }

    // The two texts are declared before the compiles because members are initialised in the order
    // of declaration, and both compiles take them as input.
    const std::string topology = ReadFile(Example("topology.json"));
    const std::string resource = ReadFile(Example("dsp_resource.json"));
    CompiledTopology first{topology, resource};
    CompiledTopology second{topology, resource};
};

TEST_F(DiffCompiles, SameInputCompiledTwiceShowsNoChange) {
    ASSERT_EQ(first.Result(), 0);
    ASSERT_EQ(second.Result(), 0);
    for (const char* file : {"out.json", "flowchart.db"}) {
        SCOPED_TRACE(file);
        // Equal inputs print nothing at all in the text form and exit 0; the JSON form still
        // prints a document, with "same" true and no changes.
        const auto text = RunTool({"diff", A(file), B(file)});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "");

        const auto json = RunTool({"diff", A(file), B(file), "--json"});
        EXPECT_EQ(json.status, 0) << json.err;
        const Json root = ParseJson(json.out);
        ASSERT_TRUE(root) << json.out;
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(root.get(), "same")));
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root.get(), "changes")), 0);
    }
}

TEST_F(DiffCompiles, ModuleMovedToAnotherDspIsTheOnlyChange) {
    const Json document = ParseJson(ReadFile(A("out.json")));
    ASSERT_TRUE(document);
    cJSON* mixer = ModuleOf(document.get(), "mixer");
    ASSERT_NE(mixer, nullptr);
    // The expected "1 -> 0" below rests on the example placing the mixer on DSP 1, so a change to
    // the example stops here.
    ASSERT_EQ(cJSON_GetObjectItem(mixer, "dsp_index")->valueint, 1);
    // Frees the old number and hands the new one to the tree, which deletes it with the rest. The
    // mixer pointer stays valid, as only its member is swapped.
    cJSON_ReplaceItemInObject(mixer, "dsp_index", cJSON_CreateNumber(0));
    WriteFile(B("moved.json"), PrintJson(document.get()));

    const auto text = RunTool({"diff", A("out.json"), B("moved.json")});
    // Exit 1 means that the inputs differ; 0 is for no change and 2 for trouble.
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(text.out, "module mixer: dsp 1 -> 0\n");

    const auto json = RunTool({"diff", A("out.json"), B("moved.json"), "--json"});
    EXPECT_EQ(json.status, 1) << json.err;
    const Json root = ParseJson(json.out);
    ASSERT_TRUE(root) << json.out;
    EXPECT_STREQ(cJSON_GetObjectItem(root.get(), "kind")->valuestring, "documents");
    EXPECT_FALSE(cJSON_IsTrue(cJSON_GetObjectItem(root.get(), "same")));
    const cJSON* changes = cJSON_GetObjectItem(root.get(), "changes");
    ASSERT_EQ(cJSON_GetArraySize(changes), 1) << json.out;
    const cJSON* change = cJSON_GetArrayItem(changes, 0);
    EXPECT_STREQ(cJSON_GetObjectItem(change, "subject")->valuestring, "module");
    EXPECT_STREQ(cJSON_GetObjectItem(change, "module")->valuestring, "mixer");
    // The change is called "dsp", not dsp_index as the member of the document is, and before and
    // after are numbers in JSON.
    EXPECT_STREQ(cJSON_GetObjectItem(change, "field")->valuestring, "dsp");
    EXPECT_STREQ(cJSON_GetObjectItem(change, "change")->valuestring, "changed");
    EXPECT_EQ(cJSON_GetObjectItem(change, "before")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(change, "after")->valueint, 0);
}

TEST_F(DiffCompiles, RecordFieldChangedInTheImage) {
    std::string image = ReadFile(A("flowchart.db"));
    // Points into the string itself, so the edits below land in what WriteFile later saves. The
    // string must not grow or be reassigned while bytes is in use.
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    const flowchart::DecodedImage decoded = flowchart::DecodeImage(bytes, image.size());
    ASSERT_TRUE(decoded.faults.empty());
    ASSERT_GE(decoded.records.size(), 3u);
    const flowchart::DecodedRecord& third = decoded.records[2];
    // Flipping one bit guarantees a different value whatever the type was: 9 would become 73. The
    // expected line works out the same flip from the record decoded before the edit.
    bytes[third.offset + flowchart::kRecordTypeOffset] ^= 0x40;
    // Without a fresh CRC the diff would also report the image's check as going from verified to
    // mismatch, as it does for the image with a tail below.
    flowchart::StoreImageCrc(bytes, image.size());
    WriteFile(B("changed.db"), image);

    char crcs[64];
    // The old CRC comes from the header decoded earlier, the new one from the first four bytes of
    // the edited image, where it is stored little-endian.
    std::snprintf(crcs, sizeof crcs, "header: crc 0x%08x -> 0x%08x", decoded.header.crc, flowchart::ReadLe32(bytes));
    const std::string module = "module " + std::to_string(third.record.moduleNumber) + ": type " +
                               std::to_string(third.record.type) + " -> " + std::to_string(third.record.type ^ 0x40);
    const auto text = RunTool({"diff", A("flowchart.db"), B("changed.db")});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(Lines(text.out), (std::vector<std::string>{crcs, module}));

    const auto json = RunTool({"diff", A("flowchart.db"), B("changed.db"), "--json"});
    EXPECT_EQ(json.status, 1);
    const Json root = ParseJson(json.out);
    ASSERT_TRUE(root) << json.out;
    EXPECT_STREQ(cJSON_GetObjectItem(root.get(), "kind")->valuestring, "images");
    // Entry 0 is the header's CRC, which changes along with the record, so the module is entry 1.
    const cJSON* change = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "changes"), 1);
    // Images know a module by its number, so "module" is a number here, where a diff of documents
    // gives the id as a string.
    EXPECT_EQ(cJSON_GetObjectItem(change, "module")->valueint, static_cast<int>(third.record.moduleNumber));
    EXPECT_STREQ(cJSON_GetObjectItem(change, "field")->valuestring, "type");
}

// A damaged image is still compared by what decodes: a tail and a cut show
// as facts of the image, the records as far as they go.
TEST_F(DiffCompiles, ImagesThatDoNotHoldTogether) {
    const std::string image = ReadFile(A("flowchart.db"));
    // The original bytes are untouched, yet the eight added ones are enough to make the CRC check
    // fail, besides changing the length.
    WriteFile(B("tail.db"), image + std::string(8, '\0'));
    const auto tail = RunTool({"diff", A("flowchart.db"), B("tail.db")});
    EXPECT_EQ(tail.status, 1);
    EXPECT_EQ(Lines(tail.out), (std::vector<std::string>{"image: length " + std::to_string(image.size()) + " -> " +
                                                              std::to_string(image.size() + 8),
                                                          "image: crc verified -> mismatch",
                                                          "image: trailing_bytes 0 -> 8"}));

    const flowchart::DecodedImage decoded =
        flowchart::DecodeImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    const flowchart::DecodedRecord& last = decoded.records.back();
    // One byte less leaves the last record incomplete. It is then named by its index as the cut
    // record, and its module counts as removed, because it no longer decodes.
    WriteFile(B("cut.db"), image.substr(0, image.size() - 1));
    const auto cut = RunTool({"diff", A("flowchart.db"), B("cut.db")});
    EXPECT_EQ(cut.status, 1);
    // Looks for single lines, since the cut may bring other lines about the image with it.
    EXPECT_TRUE(tooltest::HasLine(cut.out, "image: cut_record none -> " + std::to_string(last.index))) << cut.out;
    EXPECT_TRUE(tooltest::HasLine(cut.out, "module " + std::to_string(last.record.moduleNumber) + ": removed"))
        << cut.out;
}

TEST_F(DiffCompiles, TroubleIsExitTwo) {
    WriteFile(B("empty.json"), "");
    // Valid JSON with a number where the list of modules belongs; it is refused as a whole instead
    // of being compared by the part that reads.
    WriteFile(B("partial.json"), R"({"contents":{"list_topo":[{"id":"x","list_module":7}]}})");
    // Twenty bytes are too few for an image header, and they are not JSON either, so neither form
    // is recognised.
    WriteFile(B("short.db"), std::string(20, '\x01'));
    // Each error is the full message after the "mervane diff: " prefix, with the path just as it
    // was given. B("") is the folder itself.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"document and image", {A("out.json"), A("flowchart.db")},
         A("out.json") + " is a document and " + A("flowchart.db") + " is an image; compare two documents or two images"},
        {"missing file", {A("out.json"), B("missing.json")}, "cannot open " + B("missing.json")},
        {"folder", {A("out.json"), B("")}, "cannot open " + B("")},
        {"empty file", {B("empty.json"), A("out.json")}, B("empty.json") + " is empty or cannot be read"},
        {"resource file", {A("out.json"), A("resource.json")},
         A("resource.json") + " is neither a topology document nor a flowchart image"},
        {"shorter than a header", {A("flowchart.db"), B("short.db")},
         B("short.db") + " is neither a topology document nor a flowchart image"},
        {"partial document", {B("partial.json"), A("out.json")},
         B("partial.json") + " reads only in part as a topology document (a member of the wrong shape)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"diff"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "mervane diff: " + c.error + "\n");
    }
    // One file too few and an unknown option are usage errors: they also exit 2, but point to the
    // command's help.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"diff", A("out.json")},
                                                 std::vector<std::string>{"diff", A("out.json"), A("out.json"), "-x"}}) {
        const auto run = RunTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Try 'mervane diff --help'"), std::string::npos) << run.err;
    }
}

#if defined(MERVANE_CLI_PATH) && !defined(_WIN32)
// As diff(1), output that cannot be written is trouble, even when the inputs
// are the same.
TEST_F(DiffCompiles, LostOutputIsTrouble) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Runs the built tool, because the stream has to be a real /dev/full. --json matters: for
    // equal inputs the text form prints nothing, so no write could fail.
    const std::string command = std::string("'") + MERVANE_CLI_PATH + "' diff '" + A("out.json") + "' '" +
                                B("out.json") + "' --json >/dev/full 2>'" + B("stderr.txt") + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    // Other commands exit 1 when their output is lost, but here 1 would read as "the inputs
    // differ".
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(ReadFile(B("stderr.txt")), "mervane: cannot write to standard output: No space left on device\n");
}
#endif

// Small documents that show the order of the changes and the form of each.
std::string Document(const std::string& modules, const std::string& extra = "") {
    // extra is placed right after the list of modules, inside the topology, so it has to begin
    // with a comma, like the fields of Module.
    return R"({"contents":{"version":2,"list_topo":[{"id":"t","buffer_num":[3,4],"list_module":[)" + modules + "]" +
           extra + "}]}}";
}

std::string Module(const std::string& id, const std::string& fields = "") {
    // id is pasted in unescaped, so a JSON escape written in it reaches the parser as an escape.
    return R"({"id":")" + id + R"(","dsp_index":0)" + fields + "}";
}

TEST(Diff, ChangesInTheirOrder) {
    testsupport::ScopedWorkDir dir;
    // Connects output 0 of p to input 0 of q. feedTwo moves that to input 1 of q and adds input 0
    // of r, which shows as one connection removed and two added.
    const std::string feed = R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":0,"m_id":"q"}]}])";
    const std::string feedTwo =
        R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":1,"m_id":"q"},{"id":0,"m_id":"r"}]}])";
    // Two modules share the id dup and one route is listed twice, to show that repeats are matched
    // one by one.
    WriteFile("a.json",
              Document(Module("p", feed) + "," + Module("q", R"(,"rx_num":2,"list_port_rx":[{"id":0},{"id":1}])") + "," +
                           Module("r") + "," + Module("s") + "," + Module("gone") + "," + Module("dup") + "," +
                           Module("dup", R"(,"nid":5)"),
                       R"(,"list_route":[{"dest":1,"source":2},{"dest":1,"source":2},{"dest":3,"source":4}])"));
    // Written out in full because Document fixes the version, the topology id and the buffers,
    // which all have to differ here.
    WriteFile("b.json",
              R"({"contents":{"version":3,"list_topo":[{"id":"t2","buffer_num":[3,5,1],"list_module":[)" +
                  Module("q", R"(,"rx_num":2,"list_port_rx":[{"id":0,"phy_id":7}])") + "," + Module("new") + "," +
                  Module("r", R"(,"type":9)") + "," + Module("s") + "," + Module("p", feedTwo) + "," +
                  Module("dup") + "," + Module("dup", R"(,"nid":6)") +
                  R"(],"list_route":[{"dest":1,"source":2},{"dest":5,"source":6}]}]}})");
    // Document, topology and DSPs come first, then modules in the order of the second file, then
    // the removed module, then routes, removed before added. Only p is reported as moved, though q
    // goes from position 1 to 0: q, r, s and both dups keep their order among themselves. A
    // missing member reads as 0, hence "type 0 -> 9". dup#2 is the second module of that id. Of
    // the two equal routes one is left, so one removal is listed.
    const std::vector<std::string> expected = {
        "document: version 2 -> 3",
        "topology: id t -> t2",
        "dsp 1: buffers 4 -> 5",
        "dsp 2: buffers none -> 1",
        "module q: input 0 phy_id 0 -> 7",
        "module q: input 1 removed",
        "module new: added",
        "module r: type 0 -> 9",
        "module p: position 0 -> 4",
        "module p: connection output 0 to q input 0 removed",
        "module p: connection output 0 to q input 1 added",
        "module p: connection output 0 to r input 0 added",
        "module dup#2: nid 5 -> 6",
        "module gone: removed",
        "route dest 1 source 2: removed",
        "route dest 3 source 4: removed",
        "route dest 5 source 6: added",
    };
    const auto run = RunTool({"diff", "a.json", "b.json"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.out), expected);

    // The other way round, every change turns over.
    const auto back = RunTool({"diff", "b.json", "a.json"});
    EXPECT_TRUE(tooltest::HasLine(back.out, "module new: removed")) << back.out;
    EXPECT_TRUE(tooltest::HasLine(back.out, "module gone: added")) << back.out;
    EXPECT_TRUE(tooltest::HasLine(back.out, "dsp 2: buffers 1 -> none")) << back.out;
}

// Text from the files reaches the terminal without control characters; the
// JSON form keeps the id as it is.
TEST(Diff, IdsWithControlCharacters) {
    testsupport::ScopedWorkDir dir;
    WriteFile("a.json", Document(Module("a\\u001b[2Jb")));
    WriteFile("b.json", Document(""));
    const auto text = RunTool({"diff", "a.json", "b.json"});
    // The escape byte becomes a single "?", and the printable "[2J" after it stays.
    EXPECT_EQ(text.out, "module a?[2Jb: removed\n");
    const auto json = RunTool({"diff", "a.json", "b.json", "--json"});
    const Json root = ParseJson(json.out);
    ASSERT_TRUE(root) << json.out;
    const cJSON* change = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "changes"), 0);
    EXPECT_STREQ(cJSON_GetObjectItem(change, "module")->valuestring, "a\x1b[2Jb");
    // The whole module went away, so there is no field to name and the member is null.
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(change, "field")));
}

}  // namespace
