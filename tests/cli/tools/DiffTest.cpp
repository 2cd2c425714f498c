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

// The returned pointer owns the whole tree, and items fetched from it are borrowed and die with
// it. Text that does not parse gives a null pointer, which is why the tests assert on the result
// before they look inside.
Json ParseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str()), cJSON_Delete); }

// cJSON allocates the printed text, so it is held with cJSON_free as its deleter until the
// returned string has copied it.
std::string PrintJson(const cJSON* json) {
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(json), cJSON_free);
    return text.get();
}

// Searches the first topology alone and returns the first module with this id, or null. The result
// points into document, so editing it edits the tree that is printed later; it must not be deleted
// by the caller.
cJSON* ModuleOf(cJSON* document, const std::string& id) {
    cJSON* topo = cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetObjectItem(document, "contents"), "list_topo"), 0);
    cJSON* module = nullptr;
    // The macro takes a null array as an empty one, so a document without list_module ends in the
    // null return below.
    cJSON_ArrayForEach(module, cJSON_GetObjectItem(topo, "list_module")) {
        if (id == cJSON_GetObjectItem(module, "id")->valuestring) return module;
    }
    return nullptr;
}

std::filesystem::path Example(const char* file) { return testsupport::SourceDir() / "examples" / "base-two-dsp" / file; }

// The two-DSP example compiled twice, in two folders.
class DiffCompiles : public ::testing::Test {
protected:
    // A and B name files in the folders of the two compiles. Tests also write their edited copies
    // through B, and B("") stands for the folder itself.
    std::string A(const char* file) const { return (first.Dir() / file).string(); }
    std::string B(const char* file) const { return (second.Dir() / file).string(); }

    // Members are initialised in the order they are declared, so both texts must stay above the
    // two compiles that read them. GoogleTest builds a new fixture for each test, so files that
    // one test writes are not seen by the next.
    const std::string topology = ReadFile(Example("topology.json"));
    const std::string resource = ReadFile(Example("dsp_resource.json"));
    CompiledTopology first{topology, resource};
    CompiledTopology second{topology, resource};
};

// Exit status 0 means no difference, 1 means differences and 2 means trouble. The same check runs
// on the documents and on the binary images.
TEST_F(DiffCompiles, SameInputCompiledTwiceShowsNoChange) {
    ASSERT_EQ(first.Result(), 0);
    ASSERT_EQ(second.Result(), 0);
    for (const char* file : {"out.json", "flowchart.db"}) {
        SCOPED_TRACE(file);
        const auto text = RunTool({"diff", A(file), B(file)});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "");

        // With --json the command still prints an object when nothing differs, so a reader gets
        // "same": true and an empty list instead of no output.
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
    // Pins the starting point: if the example ever put the mixer on DSP 0, the edit below would
    // change nothing and the later checks would fail for a misleading reason.
    ASSERT_EQ(cJSON_GetObjectItem(mixer, "dsp_index")->valueint, 1);
    // The replacement frees the old number and takes over the new one; mixer itself stays valid
    // because just its member is swapped.
    cJSON_ReplaceItemInObject(mixer, "dsp_index", cJSON_CreateNumber(0));
    WriteFile(B("moved.json"), PrintJson(document.get()));

    // --all gives the full list, where the edit is a single line; without it the command prints a
    // summary for each DSP.
    const auto text = RunTool({"diff", A("out.json"), B("moved.json"), "--all"});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(text.out, "module mixer: dsp 1 -> 0\n");
    // The mixer leaves DSP 1 with 4 of its 5 modules and makes 12 of the 11 on DSP 0. The buffer
    // counts stay at 15 and 9 because the edit touched dsp_index and not buffer_num.
    const auto summary = RunTool({"diff", A("out.json"), B("moved.json")});
    EXPECT_EQ(summary.status, 1) << summary.err;
    EXPECT_EQ(Lines(summary.out), (std::vector<std::string>{"DSP 0: 11 -> 12 modules, 15 buffers",
                                                             "DSP 1: 5 -> 4 modules, 9 buffers",
                                                             "moved DSP 1 -> 0: mixer"}));

    // Here the DSP numbers are JSON numbers in before and after, not words in a sentence, so a
    // program need not take the text form apart.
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
    EXPECT_STREQ(cJSON_GetObjectItem(change, "field")->valuestring, "dsp");
    EXPECT_STREQ(cJSON_GetObjectItem(change, "change")->valuestring, "changed");
    EXPECT_EQ(cJSON_GetObjectItem(change, "before")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(change, "after")->valueint, 0);
}

TEST_F(DiffCompiles, RecordFieldChangedInTheImage) {
    std::string image = ReadFile(A("flowchart.db"));
    // A writable view of the string's own bytes: the edits below change image in place, and the
    // changed string is what gets written.
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    const flowchart::DecodedImage decoded = flowchart::DecodeImage(bytes, image.size());
    ASSERT_TRUE(decoded.faults.empty());
    // Guards the use of records[2] below.
    ASSERT_GE(decoded.records.size(), 3u);
    const flowchart::DecodedRecord& third = decoded.records[2];
    // Flipping one bit with XOR makes the new type differ from the old one whatever the old one
    // was, and the same XOR gives the expected value further down.
    bytes[third.offset + flowchart::kRecordTypeOffset] ^= 0x40;
    // The checksum must be stored after the edit. Otherwise the image would also count as damaged
    // and the output would report a mismatch besides the changed field.
    flowchart::StoreImageCrc(bytes, image.size());
    WriteFile(B("changed.db"), image);

    char crcs[64];
    // The old checksum comes from the decode made before the edit, the new one from the first four
    // bytes of the patched image, where StoreImageCrc has put it.
    std::snprintf(crcs, sizeof crcs, "header: crc 0x%08x -> 0x%08x", decoded.header.crc, flowchart::ReadLe32(bytes));
    const std::string module = "module " + std::to_string(third.record.moduleNumber) + ": type " +
                               std::to_string(third.record.type) + " -> " + std::to_string(third.record.type ^ 0x40);
    const auto text = RunTool({"diff", A("flowchart.db"), B("changed.db"), "--all"});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(Lines(text.out), (std::vector<std::string>{crcs, module}));

    const auto json = RunTool({"diff", A("flowchart.db"), B("changed.db"), "--json"});
    EXPECT_EQ(json.status, 1);
    const Json root = ParseJson(json.out);
    ASSERT_TRUE(root) << json.out;
    EXPECT_STREQ(cJSON_GetObjectItem(root.get(), "kind")->valuestring, "images");
    // Entry 0 is the header's checksum, which changes with any edit that is stored correctly;
    // entry 1 is the record's type.
    const cJSON* change = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "changes"), 1);
    // An image knows its modules by number, so module is a number here and not the id string that
    // a comparison of documents gives.
    EXPECT_EQ(cJSON_GetObjectItem(change, "module")->valueint, static_cast<int>(third.record.moduleNumber));
    EXPECT_STREQ(cJSON_GetObjectItem(change, "field")->valuestring, "type");
}

// A damaged image is still compared by what decodes: a tail and a cut show
// as facts of the image, the records as far as they go.
TEST_F(DiffCompiles, ImagesThatDoNotHoldTogether) {
    const std::string image = ReadFile(A("flowchart.db"));
    // The stored checksum is left alone, so there is no header line: what changes is that it no
    // longer matches the image, which is now 8 bytes longer.
    WriteFile(B("tail.db"), image + std::string(8, '\0'));
    const auto tail = RunTool({"diff", A("flowchart.db"), B("tail.db"), "--all"});
    EXPECT_EQ(tail.status, 1);
    EXPECT_EQ(Lines(tail.out), (std::vector<std::string>{"image: length " + std::to_string(image.size()) + " -> " +
                                                              std::to_string(image.size() + 8),
                                                          "image: crc verified -> mismatch",
                                                          "image: trailing_bytes 0 -> 8"}));

    // Decoded from the whole image to learn the index and module number of the last record, the
    // one that the cut below breaks.
    const flowchart::DecodedImage decoded =
        flowchart::DecodeImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    const flowchart::DecodedRecord& last = decoded.records.back();
    // One missing byte is enough to make the last record incomplete. The comparison then names it
    // as cut and reports its module as removed, since a partial record is not compared.
    WriteFile(B("cut.db"), image.substr(0, image.size() - 1));
    const auto cut = RunTool({"diff", A("flowchart.db"), B("cut.db"), "--all"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(tooltest::HasLine(cut.out, "image: cut_record none -> " + std::to_string(last.index))) << cut.out;
    EXPECT_TRUE(tooltest::HasLine(cut.out, "module " + std::to_string(last.record.moduleNumber) + ": removed"))
        << cut.out;
}

// The error cases expect nothing on standard output and exactly one line on standard error, so a
// script can tell trouble, status 2, from a difference, status 1.
TEST_F(DiffCompiles, TroubleIsExitTwo) {
    WriteFile(B("empty.json"), "");
    // This is valid JSON, but list_module is a number where an array belongs. The command must
    // refuse it instead of comparing the part it could read.
    WriteFile(B("partial.json"), R"({"contents":{"list_topo":[{"id":"x","list_module":7}]}})");
    WriteFile(B("short.db"), std::string(20, '\x01'));
    // The table is built inside the test because its paths come from A and B, which need the
    // fixture's folders.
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
    // The trace puts the name of the case into a failure message, as the checks in the loop are
    // the same for every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"diff"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "mervane diff: " + c.error + "\n");
    }
    // A wrong command line, with one file missing or an unknown option, also ends in status 2 but
    // adds the hint to the help, which the file errors above do not print.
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
    // --json is needed here: without it two equal documents print nothing, and there would be no
    // output to lose. The paths are quoted for the shell.
    const std::string command = std::string("'") + MERVANE_CLI_PATH + "' diff '" + A("out.json") + "' '" +
                                B("out.json") + "' --json >/dev/full 2>'" + B("stderr.txt") + "'";
    // std::system returns a wait status, not the exit status, so it has to be taken apart with the
    // macros below.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(ReadFile(B("stderr.txt")), "mervane: cannot write to standard output: No space left on device\n");
}
#endif

// Small documents that show the order of the changes and the form of each.
std::string Document(const std::string& modules, const std::string& extra = "") {
    // The buffer counts are fixed at 3 for DSP 0 and 4 for DSP 1, which is where those numbers in
    // the expected summaries come from. The text in extra goes into the topology object after the
    // module list, so it must begin with a comma.
    return R"({"contents":{"version":2,"list_topo":[{"id":"t","buffer_num":[3,4],"list_module":[)" + modules + "]" +
           extra + "}]}}";
}

// Puts the module on DSP 0. The text in fields must begin with a comma, and a module on another
// DSP has to be written out by hand, since a second dsp_index would repeat the key.
std::string Module(const std::string& id, const std::string& fields = "") {
    return R"({"id":")" + id + R"(","dsp_index":0)" + fields + "}";
}

TEST(Diff, ChangesInTheirOrder) {
    testsupport::ScopedWorkDir dir;
    // In the first document p feeds input 0 of q; in the second, feedTwo leads to input 1 of q and
    // input 0 of r. That makes one connection removed and two added.
    const std::string feed = R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":0,"m_id":"q"}]}])";
    const std::string feedTwo =
        R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":1,"m_id":"q"},{"id":0,"m_id":"r"}]}])";
    // The repeated parts are deliberate input: two modules share the id dup, and the route from 2
    // to 1 stands twice.
    WriteFile("a.json",
              Document(Module("p", feed) + "," + Module("q", R"(,"rx_num":2,"list_port_rx":[{"id":0},{"id":1}])") + "," +
                           Module("r") + "," + Module("s") + "," + Module("gone") + "," + Module("dup") + "," +
                           Module("dup", R"(,"nid":5)"),
                       R"(,"list_route":[{"dest":1,"source":2},{"dest":1,"source":2},{"dest":3,"source":4}])"));
    // Members left out here or in a.json are compared as 0, so a phy_id that appears shows as 0 ->
    // 7 and a type as 0 -> 9.
    WriteFile("b.json",
              R"({"contents":{"version":3,"list_topo":[{"id":"t2","buffer_num":[3,5,1],"list_module":[)" +
                  Module("q", R"(,"rx_num":2,"list_port_rx":[{"id":0,"phy_id":7}])") + "," + Module("new") + "," +
                  Module("r", R"(,"type":9)") + "," + Module("s") + "," + Module("p", feedTwo) + "," +
                  Module("dup") + "," + Module("dup", R"(,"nid":6)") +
                  R"(],"list_route":[{"dest":1,"source":2},{"dest":5,"source":6}]}]}})");
    // Document, topology and DSP facts come first, then modules in the order of the second
    // document, then removed modules, then routes. Modules q, r and s keep their order among
    // themselves, so p alone gets a position line, 0 -> 4. Equal ids are paired by occurrence,
    // which gives dup#2, and equal routes by count: two against one is one removal.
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
    const auto run = RunTool({"diff", "a.json", "b.json", "--all"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.out), expected);

    // The other way round, every change turns over.
    const auto back = RunTool({"diff", "b.json", "a.json", "--all"});
    // In the exchanged order an addition becomes a removal, and a buffer count that was missing
    // before is now missing after.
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
    const auto text = RunTool({"diff", "a.json", "b.json", "--all"});
    EXPECT_EQ(text.out, "module a?[2Jb: removed\n");
    const auto summary = RunTool({"diff", "a.json", "b.json"});
    EXPECT_TRUE(tooltest::HasLine(summary.out, "removed: a?[2Jb")) << summary.out;
    const auto json = RunTool({"diff", "a.json", "b.json", "--json"});
    const Json root = ParseJson(json.out);
    ASSERT_TRUE(root) << json.out;
    const cJSON* change = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "changes"), 0);
    // Parsing the output gives back the id with its escape byte, so a program can still match it
    // to the document.
    EXPECT_STREQ(cJSON_GetObjectItem(change, "module")->valuestring, "a\x1b[2Jb");
    // A module added or removed as a whole has no single field to name, so field is null instead
    // of left out.
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(change, "field")));
}

}  // namespace

namespace {

// The resource file of the two-DSP example with the cost of module type 31
// (the compressors) set to `cost`.
std::string ResourceWithCompressorCost(const std::string& resource, int cost) {
    // The result is a new text and leaves the input as it was, so a test can compile the same
    // topology with both costs.
    const Json root = ParseJson(resource);
    cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItem(root.get(), "modules")) {
        // The replacement changes a member inside entry and not the list being walked, so the loop
        // can go on safely to further entries. The key has to be spelled exactly as in the
        // resource file, or nothing would be replaced.
        if (cJSON_GetObjectItem(entry, "module_type")->valueint == 31)
            cJSON_ReplaceItemInObject(entry, "cpu_ulitity", cJSON_CreateNumber(cost));
    }
    return PrintJson(root.get());
}




}  // namespace

// Raised to 12 the compressors push the automixer onto DSP 1: the summary
// names the move and DSP 0's load before anything that follows from it.
TEST(DiffSummary, CostRaiseThatMovesTheAutomixer) {
    const std::string topology = ReadFile(Example("topology.json"));
    const std::string resource = ReadFile(Example("dsp_resource.json"));
    CompiledTopology before{topology, resource};
    // The topology is the same in both compiles; the resource file is the one input that differs,
    // so every change below comes from the cost.
    CompiledTopology after{topology, ResourceWithCompressorCost(resource, 12)};
    const std::string a = (before.Dir() / "out.json").string();
    const std::string b = (after.Dir() / "out.json").string();
    const std::string ra = (before.Dir() / "resource.json").string();
    const std::string rb = (after.Dir() / "resource.json").string();

    const auto text = RunTool({"diff", "--resource-a", ra, "--resource-b", rb, a, b});
    EXPECT_EQ(text.status, 1) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_GE(lines.size(), 4u) << text.out;
    const std::vector<std::string> head(lines.begin(), lines.begin() + std::min<size_t>(5, lines.size()));
    // DSP 0 ends 4 higher although the automixer has left it, because the compressors that stay
    // cost more. Over both DSPs the load goes from 109 to 129.
    EXPECT_EQ(head[0].rfind("DSP 0: load 70.00 -> 74.00 of 82,", 0), 0u) << text.out;
    EXPECT_TRUE(tooltest::HasLine(text.out, "moved DSP 0 -> 1: automixer")) << text.out;
    // The renumbering, the rewiring through the dummies and the routes are
    // counted, not listed.
    for (const std::string& line : lines) EXPECT_EQ(line.find(" bid "), std::string::npos) << line;
    EXPECT_NE(text.out.find("buffer numbers"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("connections rewired through link dummies"), std::string::npos) << text.out;

    // --all keeps every line, after the loads that changed.
    const auto all = RunTool({"diff", "--resource-a", ra, "--resource-b", rb, a, b, "--all"});
    // Without resource files there are no loads to compare. The full list with them must be the
    // two load lines followed by exactly this output.
    const auto plain = RunTool({"diff", a, b, "--all"});
    EXPECT_EQ(all.out, "dsp 0: load 70.00 -> 74.00\ndsp 1: load 39.00 -> 55.00\n" + plain.out);
    EXPECT_TRUE(tooltest::HasLine(plain.out, "module automixer: dsp 0 -> 1"));

    // --json: the full list and the summary.
    const auto json = RunTool({"diff", "--resource-a", ra, "--resource-b", rb, a, b, "--json"});
    const Json root = ParseJson(json.out);
    ASSERT_TRUE(root) << json.out;
    // The changes array matches the list made without resource files, line for line in number; the
    // loads are found under summary instead.
    EXPECT_EQ(static_cast<size_t>(cJSON_GetArraySize(cJSON_GetObjectItem(root.get(), "changes"))),
              Lines(plain.out).size());
    const cJSON* summary = cJSON_GetObjectItem(root.get(), "summary");
    const cJSON* dsp0 = cJSON_GetArrayItem(cJSON_GetObjectItem(summary, "dsps"), 0);
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(dsp0, "load_before")->valuedouble, 70.0);
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(dsp0, "load_after")->valuedouble, 74.0);
    const cJSON* moved = cJSON_GetArrayItem(cJSON_GetObjectItem(summary, "moved"), 0);
    ASSERT_NE(moved, nullptr) << json.out;
    EXPECT_STREQ(cJSON_GetObjectItem(moved, "module")->valuestring, "automixer");
    EXPECT_EQ(cJSON_GetObjectItem(moved, "dsp_after")->valueint, 1);

    // The images: one module moving does not show the later records as
    // changed, with or without the documents to name them.
    const std::string ia = (before.Dir() / "flowchart.db").string();
    const std::string ib = (after.Dir() / "flowchart.db").string();
    // Records paired by their place in the image would show a changed type for the ones after the
    // moved module, so no type line may appear.
    const auto images = RunTool({"diff", ia, ib, "--all"});
    EXPECT_EQ(images.status, 1);
    for (const std::string& line : Lines(images.out))
        EXPECT_EQ(line.find(": type "), std::string::npos) << images.out;
    // The documents supply what an image lacks: the ids of the modules and, together with the
    // resource files, the loads.
    const auto named = RunTool({"diff", ia, ib, "--document-a", a, "--document-b", b, "--resource-a", ra,
                                "--resource-b", rb});
    EXPECT_EQ(Lines(named.out).at(0).rfind("DSP 0: load 70.00 -> 74.00 of 82,", 0), 0u) << named.out;
    EXPECT_TRUE(tooltest::HasLine(named.out, "moved DSP 0 -> 1: automixer")) << named.out;
    // With the images alone the same move is found, but the automixer can be named just by its
    // number, 13.
    const auto numbered = RunTool({"diff", ia, ib});
    EXPECT_TRUE(tooltest::HasLine(numbered.out, "moved DSP 0 -> 1: module 13")) << numbered.out;
}

// A cost that moves nothing leaves the documents the same, yet a DSP's load
// changed: that is a difference.
TEST(DiffSummary, CostChangeThatMovesNothing) {
    const std::string topology = ReadFile(Example("topology.json"));
    const std::string resource = ReadFile(Example("dsp_resource.json"));
    CompiledTopology before{topology, resource};
    CompiledTopology after{topology, ResourceWithCompressorCost(resource, 8)};
    const std::string a = (before.Dir() / "out.json").string();
    const std::string b = (after.Dir() / "out.json").string();
    // This is the premise of the test: without the resource files the two documents compare as
    // equal, so the status 1 below can come from nothing but the loads.
    ASSERT_EQ(RunTool({"diff", a, b}).status, 0) << "the cost moved a module";
    const std::vector<std::string> args = {"diff", "--resource-a", (before.Dir() / "resource.json").string(),
                                           "--resource-b", (after.Dir() / "resource.json").string(), a, b};
    const auto text = RunTool(args);
    EXPECT_EQ(text.status, 1);
    ASSERT_FALSE(text.out.empty());
    EXPECT_NE(Lines(text.out)[0].find("DSP 0: load 70.00 -> "), std::string::npos) << text.out;
    // Copies the arguments so that the text and the JSON run compare the same files and differ in
    // the form of output alone.
    std::vector<std::string> json = args;
    json.push_back("--json");
    const Json root = ParseJson(RunTool(json).out);
    ASSERT_TRUE(root);
    // The result must agree with the exit status: same is false for a load that changed, and
    // load_changed gives the reason when the documents do not differ.
    EXPECT_FALSE(cJSON_IsTrue(cJSON_GetObjectItem(root.get(), "same")));
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(cJSON_GetObjectItem(root.get(), "summary"), "load_changed")));
}

// A connection that leads elsewhere through the link dummies is shown as
// where it leads; a move's rewiring is counted; and numbers that nothing
// explains are listed.
TEST(DiffSummary, WhatIsListedAndWhatIsCounted) {
    testsupport::ScopedWorkDir dir;
    // Gives a module one output that leads to input 0 of the module named.
    const auto out = [](const std::string& to) {
        return R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":0,"m_id":")" + to + R"("}]}])";
    };
    // The dummies form the path from DSP 0 to DSP 1: dummy_output0 always leads to dummy_input1,
    // and dummyIn chooses where that one leads.
    const std::string dummyOut = R"({"id":"dummy_output0","type":21,"dsp_index":0,"rx_num":1,"tx_num":1,)"
                                 R"("list_port_rx":[{"id":0,"bid":1}],"list_port_tx":[{"id":0,"bid":2,)"
                                 R"("list_next_port":[{"id":0,"m_id":"dummy_input1"}]}]})";
    const auto dummyIn = [](const std::string& to) {
        return R"({"id":"dummy_input1","type":6,"dsp_index":1,"rx_num":1,"tx_num":1,"list_port_rx":[{"id":0,"bid":1}],)"
               R"("list_port_tx":[{"id":0,"bid":2,"list_next_port":[{"id":0,"m_id":")" +
               to + R"("}]}]})";
    };
    const std::string sink = R"(,"rx_num":1,"list_port_rx":[{"id":0,"bid":2}])";
    // In both files src feeds dummy_output0 and is written the same; the one edit is that
    // dummy_input1 leads to y instead of x. The change must still be reported at src, as the
    // module whose signal now arrives elsewhere.
    WriteFile("a.json", Document(Module("src", out("dummy_output0")) + "," + dummyOut + "," + dummyIn("x") + "," +
                                 Module("x", sink) + "," + Module("y", sink)));
    WriteFile("b.json", Document(Module("src", out("dummy_output0")) + "," + dummyOut + "," + dummyIn("y") + "," +
                                 Module("x", sink) + "," + Module("y", sink)));
    const auto rewired = RunTool({"diff", "a.json", "b.json"});
    // The count of 3 modules on DSP 0 is src, x and y: dummies are left out, so DSP 1 has 0
    // although dummy_input1 is there. The dummy's own lost and gained connection are the 2
    // follow-on changes.
    EXPECT_EQ(Lines(rewired.out),
              (std::vector<std::string>{
                  "DSP 0: 3 modules, 3 buffers", "DSP 1: 0 modules, 4 buffers",
                  "follow-on changes: 2 changes of link dummies (--all lists each)",
                  "module src: connection output 0 to x input 0 through dummy_output0, dummy_input1 removed",
                  "module src: connection output 0 to y input 0 through dummy_output0, dummy_input1 added"}))
        << rewired.out;

    // The same connection, direct instead of through the dummies: a
    // rewiring that follows from src's move to DSP 1.
    WriteFile("c.json", Document(Module("src", out("x")) + "," + Module("x", sink)));
    WriteFile("d.json", Document(R"({"id":"src","dsp_index":1)" + out("dummy_output0") + "}," + dummyOut + "," +
                                 dummyIn("x") + "," + Module("x", sink)));
    // The signal still goes from src to x, so no connection line may appear: the move is listed
    // and the new path is no more than a count.
    const auto moved = RunTool({"diff", "c.json", "d.json"});
    EXPECT_TRUE(tooltest::HasLine(moved.out, "moved DSP 0 -> 1: src")) << moved.out;
    EXPECT_EQ(moved.out.find("connection output"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("2 connections rewired through link dummies"), std::string::npos) << moved.out;

    // Only a buffer number differs: nothing explains it, so it is listed.
    WriteFile("e.json", Document(Module("src", out("x")) + "," +
                                 Module("x", R"(,"rx_num":1,"list_port_rx":[{"id":0,"bid":3}])")));
    // No module moved, came or went between these files, so the number has no cause to be counted
    // under and must not end in the follow-on line.
    const auto numbers = RunTool({"diff", "c.json", "e.json"});
    EXPECT_TRUE(tooltest::HasLine(numbers.out, "module x: input 0 bid 2 -> 3")) << numbers.out;
    EXPECT_EQ(numbers.out.find("follow-on"), std::string::npos) << numbers.out;

    // A module that went takes its connections along: they are not listed.
    WriteFile("f.json", Document(Module("x", sink)));
    // The removal of src already accounts for its lost connection to x, and a second line for it
    // would add nothing.
    const auto gone = RunTool({"diff", "c.json", "f.json"});
    EXPECT_TRUE(tooltest::HasLine(gone.out, "removed: src")) << gone.out;
    EXPECT_EQ(gone.out.find("connection"), std::string::npos) << gone.out;
}

TEST(DiffSummary, OptionsThatDoNotFit) {
    testsupport::ScopedWorkDir dir;
    WriteFile("a.json", Document(Module("x")));
    WriteFile("r.json", R"({"modules":[]})");
    // These 64 bytes are enough to be taken for an image, which the last row of the table and the
    // final run of this test rely on.
    WriteFile("a.db", std::string(64, '\0'));
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"a.json", "a.json", "--resource", "r.json", "--resource-a", "r.json"},
         "give --resource for both compiles, or --resource-a and --resource-b, not both"},
        {{"a.json", "a.json", "--resource-b", "r.json"},
         "--resource-a and --resource-b go together (--resource gives one file for both)"},
        {{"a.json", "a.json", "--document-a", "a.json"}, "--document-a and --document-b go together"},
        {{"a.json", "a.json", "--document-a", "a.json", "--document-b", "a.json"},
         "--document-a and --document-b go with two images, and A and B are documents"},
        {{"a.db", "a.db", "--resource", "r.json"},
         "the loads come from the analysed documents: with two images, give --document-a and --document-b too"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"diff"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunTool(args);
        EXPECT_EQ(run.status, 2) << c.problem;
        // Only the first line is compared, since further lines may follow it. If standard error
        // were empty, at() would throw and the test would fail instead of reading past the end.
        EXPECT_EQ(Lines(run.err).at(0), "mervane diff: " + c.problem);
    }
    const auto missing = RunTool({"diff", "a.json", "a.json", "--resource", "none.json"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "mervane diff: cannot read the resource file none.json\n");
    // Both files exist and can be read, but the first one given as a document is an image; the
    // message must name that file.
    const auto image = RunTool({"diff", "a.db", "a.db", "--document-a", "a.db", "--document-b", "a.json"});
    EXPECT_EQ(image.err, "mervane diff: a.db is an image, not the analysed document of a compile\n");
}

// A connection between two modules of one DSP that changed is listed in the
// full list's words, once.
TEST(DiffSummary, DirectConnectionChangeIsListedOnce) {
    testsupport::ScopedWorkDir dir;
    const std::string feedQ = R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":0,"m_id":"q"}]}])";
    const std::string feedR = R"(,"tx_num":1,"list_port_tx":[{"id":0,"bid":1,"list_next_port":[{"id":0,"m_id":"r"}]}])";
    const std::string sink = R"(,"rx_num":1,"list_port_rx":[{"id":0,"bid":1}])";
    // The modules all sit on DSP 0 and p merely changes its target from q to r, so neither a move
    // nor a dummy can explain the change and it has to be listed.
    WriteFile("a.json", Document(Module("p", feedQ) + "," + Module("q", sink) + "," + Module("r", sink)));
    WriteFile("b.json", Document(Module("p", feedR) + "," + Module("q", sink) + "," + Module("r", sink)));
    const auto run = RunTool({"diff", "a.json", "b.json"});
    // DSP 1 gets a row because the document gives it 4 buffers, though no module names it.
    // Comparing the whole output also proves that neither connection is listed a second time.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"DSP 0: 3 modules, 3 buffers",
                                                         "DSP 1 (not a DSP of the product): 0 modules, 4 buffers",
                                                         "module p: connection output 0 to q input 0 removed",
                                                         "module p: connection output 0 to r input 0 added"}));
}

// Many modules that moved: their count and the first ten in the summary,
// every one in --all; a physical port handed out again follows from them.
TEST(DiffSummary, ManyMovesAreCountedAndCut) {
    testsupport::ScopedWorkDir dir;
    std::string before;
    std::string after;
    // Twelve modules, two more than the summary names, so the cut after ten shows. They are on DSP
    // 0 in the first document and on DSP 1 in the second.
    for (int k = 0; k < 12; ++k) {
        const std::string id = "m" + std::to_string(k);
        before += (k ? "," : "") + Module(id);
        // The std::string is needed here: the separator and the raw literal are both character
        // pointers, which cannot be added. In the line above Module already returns a string.
        after += std::string(k ? "," : "") + R"({"id":")" + id + R"(","dsp_index":1})";
    }
    // The text stops before the value of phy_id; each caller adds the number and closes the
    // brackets. The speaker stays on DSP 0, so its port going from 3 to 1 is a follow-on change.
    const std::string out = R"(,"rx_num":1,"list_port_rx":[{"id":0,"bid":1,"phy_id":)";
    WriteFile("a.json", Document(before + "," + Module("speaker", out + "3}]")));
    WriteFile("b.json", Document(after + "," + Module("speaker", out + "1}]")));
    const auto run = RunTool({"diff", "a.json", "b.json"});
    EXPECT_TRUE(tooltest::HasLine(run.out, "moved DSP 0 -> 1 (12): m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, ..."))
        << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "follow-on changes: 1 physical port (--all lists each)")) << run.out;
    // Module m11 is one of the two that the summary cuts off, and the speaker's port was just
    // counted there; the full list must show both.
    const auto all = RunTool({"diff", "a.json", "b.json", "--all"});
    EXPECT_TRUE(tooltest::HasLine(all.out, "module m11: dsp 0 -> 1")) << all.out;
    EXPECT_TRUE(tooltest::HasLine(all.out, "module speaker: input 0 phy_id 3 -> 1")) << all.out;
}

// A document may claim a DSP number as high as an int goes: the summary
// names it and no row for each number below it.
TEST(DiffSummary, HighestDspNumberGivesNoEndlessRows) {
    testsupport::ScopedWorkDir dir;
    // 2147483647 is the highest int. Code that made a row for each DSP up to the highest number
    // would print billions of lines here, and an int counter could not step past the end.
    WriteFile("a.json", Document(Module("s") + R"(,{"id":"far","dsp_index":2147483647})"));
    WriteFile("b.json", Document(Module("s") + R"(,{"id":"far","dsp_index":1})"));
    const auto run = RunTool({"diff", "a.json", "b.json"});
    EXPECT_EQ(run.status, 1);
    // The bound is loose on purpose of the check: it allows for the wording of the summary to grow
    // but not for a row per DSP number.
    EXPECT_LE(Lines(run.out).size(), 16u) << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "moved DSP 2147483647 -> 1: far")) << run.out;
}
