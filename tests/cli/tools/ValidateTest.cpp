// mervane validate: the findings on a damaged copy of an example, the
// bundled examples, a table of the other findings with their levels, the JSON
// form, the exit status, and that nothing is compiled or written.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cJson/json/JsonText.h"
#include "cli/tools/ToolTestSupport.h"
#include "entry/Entry.h"
#include "tools/Validate.h"

using checks::Finding;
using checks::FindingLevel;
using checks::Findings;
using testsupport::ReadFile;
using testsupport::SourceDir;
using testsupport::WriteFile;

namespace {

// Exercises the checks at two levels. Findings on document text alone come from CheckText, which
// parses and checks a string in memory. Whatever depends on options, a resource file, a product or
// the exit status goes through tooltest::RunTool, which runs the command in-process and captures
// its status and both streams. Most inputs grow out of Topology(), whose layout fixes the
// pointers, lines and columns that the expectations spell out, so a change to that text moves
// them. Tests with files of their own hold a ScopedWorkDir while they use relative names, and two
// of them end by listing that folder.
constexpr FindingLevel kError = FindingLevel::kError;
constexpr FindingLevel kWarning = FindingLevel::kWarning;

// Gives the findings that follow from the text alone, with no resource file and no product.
// "t.json" is only a label here, as the content comes from the argument. A text that fails to
// parse needs no separate handling: the failure comes back as a finding, which the "not JSON" case
// relies on.
Findings CheckText(const std::string& text) {
    checks::ParsedTopology topology;
    checks::ParseTopology(topology, "t.json", text);
    return checks::CheckTopology(topology);
}

// Renders findings one per line for failure messages, so that a failed expectation shows what was
// found instead. A finding outside any module prints "-", the same placeholder that FindingCase
// uses.
std::string Describe(const Findings& findings) {
    std::string text;
    for (const Finding& f : findings)
        text += std::string(f.level == kError ? "error " : "warning ") + f.pointer + " [" + f.module.value_or("-") +
                "] " + f.text + "\n";
    return text;
}

// A topology of three modules in one list, with `module` as a fourth one
// appended after them.
std::string Topology(const std::string& extraModule = "", const std::string& contentsExtra = "") {
    std::string modules = R"({"id":"src","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"mid"}]}]},
{"id":"mid","type":2,"rx_num":1,"tx_num":1,"list_port_rx":[{"id":0}],"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
{"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]})";
    // The comma is added only when there is something to append, so the default stays valid JSON.
    // The text goes in unchanged: it may be a bare 7 or null, or several modules joined by commas,
    // which then get the indices 3, 4, 5.
    if (!extraModule.empty()) modules += "," + extraModule;
    // contentsExtra lands directly before "list_topo", so a caller that passes a key must end it
    // with its own comma, as in "$schema":"x", while an empty text leaves the object valid.
    return R"({"contents":{"version":1,)" + contentsExtra + R"("list_topo":[{"id":"t","list_module":[)" + modules +
           "]}]}}";
}

// Names of the folders under examples that hold a topology.json; other entries are skipped. They
// are sorted because directory_iterator gives no defined order, and a fixed one keeps the runs
// comparable.
std::vector<std::string> ExampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "examples"))
        if (std::filesystem::exists(entry.path() / "topology.json")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Validate, DamagedExampleNamesEachPlaceAndModule) {
    std::string text = ReadFile(SourceDir() / "examples/base-two-dsp/topology.json");
    // Edits the first occurrence only and checks that it exists, so a reworded example fails with
    // the text that was looked for. ASSERT_NE needs a function that returns void, which is why the
    // result goes into the captured text instead of being returned.
    auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The second module's output list misspelt; a connection of the third
    // made dangling; one of the fourth into an input the target lacks.
    const size_t lineIn = text.find(R"("id": "line_in")");
    // The position is checked before it is used as a starting point: std::string::replace throws
    // when it is given npos.
    ASSERT_NE(lineIn, std::string::npos);
    // Searching from the line_in id skips the output list of the module before it. The 14
    // characters replaced are list_port_tx with its two quotes; the new key differs by one
    // trailing space, so it is an unknown key and no longer the output list.
    text.replace(text.find(R"("list_port_tx")", lineIn), 14, R"("list_port_tx ")");
    replace(R"("m_id": "mic1_comp")", R"("m_id": "mic1_kompressor")");
    replace(R"({"id": 0, "m_id": "automixer"})", R"({"id": 9, "m_id": "automixer"})");
    const Findings findings = CheckText(text);
    const std::string described = Describe(findings);

    const std::string modules = "/contents/list_topo/0/list_module/";
    // Level, pointer and module must match exactly, while the text needs only to contain the part.
    // f.module is optional, and an empty optional never equals a string, so a finding without a
    // module cannot match.
    auto has = [&](FindingLevel level, const std::string& pointer, const std::string& module, const std::string& part) {
        return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
            return f.level == level && f.pointer == pointer && f.module == module && f.text.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(kWarning, modules + "1/list_port_tx ", "line_in", "did you mean list_port_tx?")) << described;
    EXPECT_TRUE(has(kError, modules + "2/list_port_tx/0/list_next_port/0/m_id", "mic1_peq",
                    "connection to module \"mic1_kompressor\"")) << described;
    EXPECT_TRUE(has(kError, modules + "3/list_port_tx/0/list_next_port/0/id", "mic1_comp",
                    "connection to input 9 of module \"automixer\", which has 4 inputs")) << described;
    // The exact count shows that the damage brings no follow-on findings, for example for a module
    // that lost its feeder when the misspelt output list was ignored.
    EXPECT_EQ(findings.size(), 3u) << described;
}

// Every example, and the topology an analysis writes from it: no error. The
// analysed topology holds the modules that the analysis added, and exactly
// those get the warning on added ids, so that the warning follows the
// library's own naming of them.
TEST(Validate, BundledExamplesHaveNoError) {
    for (const std::string& name : ExampleNames()) {
        SCOPED_TRACE(name);
        const std::filesystem::path folder = SourceDir() / "examples" / name;
        // Both start at 0 because the product file may hold a single number: the second read then
        // fails at the end of the file and leaves subtype at 0.
        int product = 0, subtype = 0;
        std::ifstream(folder / "product") >> product >> subtype;
        const tooltest::ToolRun run =
            tooltest::RunTool({"validate", (folder / "topology.json").string(), "--resource",
                               (folder / "dsp_resource.json").string(), "--product", std::to_string(product),
                               "--subtype", std::to_string(subtype)});
        EXPECT_EQ(run.status, 0) << run.out;
        // No error; the only warnings are what the analysis will do (one
        // example is over the budget of its one DSP, as its compile says).
        const std::vector<std::string> lines = tooltest::Lines(run.out);
        // An empty output has no last line, so this must hold before lines.back() is used.
        ASSERT_FALSE(lines.empty());
        // rfind with position 0 looks at the start only, which makes this a test for a prefix. The
        // number of warnings is left open, since it differs between examples.
        EXPECT_EQ(lines.back().rfind("0 errors, ", 0), 0u) << run.out;
        // The last line is the summary with the counts, so the loop stops before it. Writing the
        // bound as i + 1 < size avoids subtracting from an unsigned size.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_NE(lines[i].find(": the analysis for product "), std::string::npos) << lines[i];

        // The compile writes its output by a relative name, so it runs in a private folder, and a
        // new one for each example keeps one out.json from being taken for another's.
        testsupport::ScopedWorkDir dir;
        ASSERT_EQ(RunMervane(product, subtype, nullptr, (folder / "topology.json").c_str(),
                             (folder / "dsp_resource.json").c_str(), "out.json"),
                  0);
        // The three sets hold the ids in the source document, the ids that only the analysed
        // document has, and the ids that the check warned about.
        std::set<std::string> before, added, warned;
        // The source must come first: the ids of out.json are compared with what the first pass
        // put into before. In the other order, each module of out.json would count as added.
        for (const std::string& file : {(folder / "topology.json").string(), std::string("out.json")}) {
            // The tree owns the nodes, and the cJSON pointers below only borrow from it. They are
            // valid within this pass of the loop, which is why ids are copied into strings.
            const jsontext::Tree tree = jsontext::Parse(ReadFile(file));
            // cJSON's getters return null when they are given null, so a missing level anywhere in
            // this chain ends as a null list, and the loop below then does nothing.
            const cJSON* list = cJSON_GetObjectItem(
                cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetObjectItem(tree.get(), "contents"), "list_topo"), 0),
                "list_module");
            for (const cJSON* module = list ? list->child : nullptr; module; module = module->next) {
                const std::string id = cJSON_GetObjectItem(module, "id")->valuestring;
                if (file == "out.json" && !before.count(id)) added.insert(id);
                if (file != "out.json") before.insert(id);
            }
        }
        const Findings findings = CheckText(ReadFile("out.json"));
        for (const Finding& f : findings) {
            EXPECT_EQ(f.level, kWarning) << Describe(findings);
            // Dereferencing f.module relies on this finding always naming its module, which holds
            // as it is about that module's id.
            if (f.text.find("the analysis gives a module it adds") != std::string::npos) warned.insert(*f.module);
        }
        // Comparing whole sets tests both directions: an added module without a warning fails, and
        // so does a warning on an id that the source document already had.
        EXPECT_EQ(warned, added) << Describe(findings);
    }
}

// One row of the table: a document and a single finding that must be among those it gives. Level,
// pointer and module are compared exactly, the text by a part of it. An empty pointer stands for
// the document as a whole.
struct FindingCase {
    const char* name;
    std::string text;
    FindingLevel level;
    std::string pointer;
    std::string module;  // "-" for none
    std::string part;    // a part of the text
};

TEST(Validate, FindingsAndTheirLevels) {
    // Topology() has three modules of its own at the indices 0 to 2, so the one under test is at
    // index 3.
    const std::string m3 = "/contents/list_topo/0/list_module/3";
    // Pointers follow JSON Pointer, where "~" in a key is written "~0" and "/" is written "~1", so
    // the key a/b~c appears as a~1b~0c. Keys match without regard to case and the first one wins:
    // in {"ID":"y","id":"x"} the module is "y", the second key is an error and the first a
    // warning. One row holds one finding, so that document appears twice.
    const FindingCase cases[] = {
        {"not JSON", "{\"contents\":", kError, "", "-", "not JSON"},
        {"no contents object", R"({"contents":[]})", kError, "", "-", "not a topology document"},
        {"contents misspelt", R"({"contens":{}})", kWarning, "/contens", "-", "did you mean contents?"},
        {"list of the wrong shape", Topology(R"({"id":"x","list_port_rx":{"id":0}})"), kError, m3 + "/list_port_rx",
         "x", "where a list belongs: the reading fails here"},
        {"scalar in a record list", Topology("7"), kError, m3, "-", "7 where a record belongs"},
        {"key given twice", Topology(R"({"id":"x","ID":"y"})"), kError, m3 + "/ID", "x", "earlier key"},
        {"key given twice as written", Topology(R"({"id":"x","type":1,"id":"y"})"), kError, m3 + "/id", "x",
         "earlier key"},
        {"key given twice, the first in another case", Topology(R"({"ID":"y","id":"x"})"), kError, m3 + "/id", "y",
         "earlier key of this object (\"id\")"},
        {"the first of two keys in another case", Topology(R"({"ID":"y","id":"x"})"), kWarning, m3 + "/ID", "y",
         "is read as \"id\""},
        {"another key case", Topology(R"({"Id":"x"})"), kWarning, m3 + "/Id", "x", "is read as \"id\""},
        {"no suggestion when far", Topology(R"({"id":"x","colour":1})"), kWarning, m3 + "/colour", "x",
         "unknown key \"colour\", which the reading ignores"},
        {"text holding the number", Topology(R"({"id":"x","rx_num":"2"})"), kWarning, m3 + "/rx_num", "x",
         "\"2\" where an integer belongs, read as 2"},
        {"number for a text", Topology(R"({"id":"x","token":3})"), kWarning, m3 + "/token", "x",
         "3 where a text belongs, read as \"3.000000\""},
        {"object for a text", Topology(R"({"id":"x","token":{"a":1}})"), kError, m3 + "/token", "x",
         "where a text belongs, read as \"\""},
        {"null item", Topology("null"), kWarning, m3, "-", "read as a record of default values"},
        {"beyond double range", Topology(R"({"id":"x","tag_id":1e400})"), kError, m3 + "/tag_id", "x",
         "value 1e400 is read as 0"},
        {"beyond double range for a list", Topology(R"({"id":"x","list_port_rx":1e400})"), kError,
         m3 + "/list_port_rx", "x", "value 1e400 is read as null"},
        {"stray brace after the document", Topology() + "\n }", kWarning, "", "-",
         "text after the document at line 4, column 2 (\"}\"), which the reading ignores"},
        {"second document", R"({"contents":{}} {"contents":{}})", kWarning, "", "-",
         "text after the document at line 1, column 17"},
        {"zero character in a text", Topology(R"({"id":"mic\u0000in"})"), kWarning, m3 + "/id", "mic",
         "\"mic\\u0000in\" is read as \"mic\": a text ends at its first zero character"},
        {"buffer numbering from an earlier analysis",
         R"({"contents":{"list_topo":[{"buffer_num":[0,65530],"list_module":[{"id":"a"}]}]}})", kWarning,
         "/contents/list_topo/0/buffer_num/1", "-",
         "buffer_num 65530 for DSP 1: the analysis numbers the DSP's buffers on from it"},
        {"no topology", R"({"contents":{}})", kError, "/contents/list_topo", "-", "no topology: the call analyses"},
        {"no module", R"({"contents":{"list_topo":[{"list_module":[]}]}})", kError,
         "/contents/list_topo/0/list_module", "-", "no module in the first topology"},
        {"bool for a number", Topology(R"({"id":"x","tag_id":true})"), kError, m3 + "/tag_id", "x",
         "value true is read as 0"},
        {"fraction for an integer", Topology(R"({"id":"x","tag_id":2.5})"), kWarning, m3 + "/tag_id", "x",
         "fraction 2.5 for an integer, read as 2"},
        {"a DSP given in the input", Topology(R"({"id":"x","dsp_index":1})"), kWarning, m3 + "/dsp_index", "x",
         "dsp_index 1 is set by the analysis: the given value will be replaced"},
        {"pointer escaping", Topology(R"({"id":"x","a/b~c":1})"), kWarning, m3 + "/a~1b~0c", "x", "unknown key"},
        {"two feeders on one input",
         Topology(R"({"id":"x","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]})"),
         kWarning, m3 + "/list_port_tx/0/list_next_port/0", "x",
         "input 0 of module \"out\" has a feeder already, the connection at "
         "/contents/list_topo/0/list_module/1/list_port_tx/0/list_next_port/0"},
        {"repeated id", Topology(R"({"id":"mid","type":3})"), kError, m3, "mid",
         "repeats the id of the module at /contents/list_topo/0/list_module/1"},
        {"id of an added module", Topology(R"({"id":"dummy_output0","type":3})"), kWarning, m3, "dummy_output0",
         "the analysis gives a module it adds"},
        {"negative input index",
         Topology(R"({"id":"x","type":1,"list_port_tx":[{"list_next_port":[{"id":-1,"m_id":"mid"}]}]})"), kError,
         m3 + "/list_port_tx/0/list_next_port/0/id", "x", "connection to input -1 of module \"mid\", which has 1 input"},
        {"schema key below the top", Topology("", R"("$schema":"x",)"), kWarning, "/contents/$schema", "-",
         "unknown key \"$schema\""},
        {"key spelled in another case in the pointer",
         R"({"Contents":{"List_Topo":[{"list_module":[{"id":"a","list_port_tx":[{"list_next_port":[{"m_id":"b"}]}]}]}]}})",
         kError, "/Contents/List_Topo/0/list_module/0/list_port_tx/0/list_next_port/0/m_id", "a",
         "connection to module \"b\""},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Findings findings = CheckText(c.text);
        // One match is enough, as further findings on the same document are allowed here. value_or
        // turns a missing module into "-", so rows without a module compare in the same way as the
        // others.
        const bool found = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
            return f.level == c.level && f.pointer == c.pointer && f.module.value_or("-") == c.module &&
                   f.text.find(c.part) != std::string::npos;
        });
        EXPECT_TRUE(found) << Describe(findings);
    }
    // A top of the wrong shape is named once.
    EXPECT_EQ(CheckText("[1]").size(), 1u) << Describe(CheckText("[1]"));
    // The clean fixture, and a "$schema" at the top, give nothing.
    EXPECT_TRUE(CheckText(Topology()).empty()) << Describe(CheckText(Topology()));
    // substr(1) drops the opening brace of the fixture, so that its contents follow the new key
    // inside one object.
    const std::string named = R"({"$schema":"../schemas/topology.schema.json",)" + Topology().substr(1);
    EXPECT_TRUE(CheckText(named).empty()) << Describe(CheckText(named));
}

// What the analysis leaves out, the call drops without a word: each such
// module is an error. A source of a type that starts no ordering leaves out
// itself and what only it feeds: here "mid" (type 2) starts an ordering of
// its own.
TEST(Validate, ModulesThatTheCallDropsAreErrors) {
    testsupport::ScopedWorkDir dir;
    std::string topology = Topology();
    // The first match is the type of src, since src is the first module; the 8 characters are
    // "type":1. The text would also match the start of "type":16, but that stands later, in out.
    topology.replace(topology.find(R"("type":1)"), 8, R"("type":99)");
    WriteFile("t.json", topology);
    // All three types in use are listed, type 99 among them, so no warning about a type missing
    // from the catalogue gets into the output, which is compared as a whole below.
    WriteFile("r.json", R"({"modules":[{"module_type":2},{"module_type":16},{"module_type":99}]})");
    const tooltest::ToolRun run = tooltest::RunTool({"validate", "t.json", "--resource", "r.json", "--product", "14"});
    EXPECT_EQ(run.status, 1) << run.out;
    // Only src is reported. mid is still ordered, and out is reached from it. The place 1:64 is
    // where the object of src begins in the fixture.
    EXPECT_EQ(run.out,
              "t.json:1:64: error: the analysis for product 14 reaches this module from no source module: the call "
              "leaves it out of the analysed topology (module \"src\") [/contents/list_topo/0/list_module/0]\n"
              "1 error, 0 warnings\n");
}

// The Falun family's own rules take out the AEC source and what only it
// feeds, which the call then drops as the product means it to: no error for
// those. A module that nothing feeds is left out by every product.
TEST(Validate, ModulesThatAFalunProductTakesOutAreNoErrors) {
    testsupport::ScopedWorkDir dir;
    // The appended text holds three modules, so aec, fx and orphan get the indices 3, 4 and 5. aec
    // feeds fx, while nothing feeds orphan.
    WriteFile("t.json", Topology(R"({"id":"aec","type":5,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"fx"}]}]},
{"id":"fx","type":30,"rx_num":1,"list_port_rx":[{"id":0}]},
{"id":"orphan","type":30,"rx_num":1,"list_port_rx":[{"id":0}]})"));
    WriteFile("r.json", R"({"modules":[{"module_type":1},{"module_type":2},{"module_type":5},{"module_type":16},{"module_type":30}]})");
    const tooltest::ToolRun run = tooltest::RunTool({"validate", "t.json", "--resource", "r.json", "--product", "27"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("error: the analysis for product 27 reaches this module from no source module: the call "
                           "leaves it out of the analysed topology (module \"orphan\") [/contents/list_topo/0/list_module/5]\n"),
              std::string::npos)
        << run.out;
    // These look for the module names in any finding at all, not just in the error about unreached
    // modules. The count below then confirms that orphan accounts for the only one.
    EXPECT_EQ(run.out.find("(module \"aec\")"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("(module \"fx\")"), std::string::npos) << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "1 error, 0 warnings")) << run.out;
}

TEST(Validate, ResourceFileAndCatalogue) {
    testsupport::ScopedWorkDir dir;
    WriteFile("t.json", Topology());
    // The key that the reading knows is spelled cpu_ulitity, so the ordinary spelling is the
    // unknown one here. Type 16 is left out on purpose, for the catalogue warning about module
    // out.
    WriteFile("r.json", R"({"modules":[{"module_type":1,"cpu_utility":2},{"module_type":2,"level_num":"x"}]})");
    const tooltest::ToolRun run = tooltest::RunTool({"validate", "t.json", "--resource", "r.json"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "r.json:1:44: warning: unknown key \"cpu_utility\", which the reading "
                                           "ignores; did you mean cpu_ulitity? [/modules/0/cpu_utility]"))
        << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "r.json:1:76: error: value \"x\" is read as 0 [/modules/1/level_num]")) << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "t.json:3:20: warning: type 16 is missing from the catalogue of r.json: "
                                           "the module costs nothing and gets no level count (module \"out\") "
                                           "[/contents/list_topo/0/list_module/2/type]"))
        << run.out;
    EXPECT_TRUE(tooltest::HasLine(run.out, "1 error, 2 warnings")) << run.out;

    // Valid JSON whose top is a list. It is reported as a finding with status 1, not as a misuse
    // of the command line, which would give 2.
    WriteFile("bad.json", "[1]");
    const tooltest::ToolRun bad = tooltest::RunTool({"validate", "t.json", "--resource", "bad.json"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("bad.json:1:1: error: not a resource file"), std::string::npos) << bad.out;
    // What follows the resource file's object is ignored as well.
    WriteFile("tail.json", R"({"modules":[{"module_type":1}]}])");
    // The first document takes 31 characters, so the extra bracket is in column 32. The finding
    // itself is placed at 1:1, and only its text tells where the ignored part begins.
    const tooltest::ToolRun tail = tooltest::RunTool({"validate", "t.json", "--resource", "tail.json"});
    EXPECT_TRUE(tooltest::HasLine(tail.out, "tail.json:1:1: warning: text after the document at line 1, "
                                            "column 32 (\"]\"), which the reading ignores: the call reads the "
                                            "first document only"))
        << tail.out;
    // none.json is never written. Its finding carries no line and column, as there is no text to
    // point into.
    const tooltest::ToolRun missing = tooltest::RunTool({"validate", "t.json", "--resource", "none.json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("none.json: error: missing, unreadable or empty"), std::string::npos);
}

TEST(Validate, JsonForm) {
    testsupport::ScopedWorkDir dir;
    // The id holds an escaped quote, so the output is valid only if the quote is escaped again on
    // writing. The target "gone" does not exist, which makes exactly one error.
    WriteFile("t.json", Topology(R"({"id":"x\"q","list_port_tx":[{"list_next_port":[{"m_id":"gone"}]}]})"));
    const tooltest::ToolRun run = tooltest::RunTool({"validate", "t.json", "--json"});
    EXPECT_EQ(run.status, 1);
    // The JSON form is one line however many findings there are; the message of the finding must
    // not break it.
    ASSERT_EQ(tooltest::Lines(run.out).size(), 1u) << run.out;
    const jsontext::Tree tree = jsontext::Parse(run.out);
    ASSERT_TRUE(cJSON_IsObject(tree.get())) << run.out;
    EXPECT_EQ(cJSON_GetObjectItem(tree.get(), "errors")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(tree.get(), "warnings")->valueint, 0);
    const cJSON* finding = cJSON_GetArrayItem(cJSON_GetObjectItem(tree.get(), "findings"), 0);
    // The checks below dereference finding, so the test has to stop here if the list is empty.
    ASSERT_NE(finding, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(finding, "level")->valuestring, "error");
    EXPECT_STREQ(cJSON_GetObjectItem(finding, "file")->valuestring, "t.json");
    EXPECT_STREQ(cJSON_GetObjectItem(finding, "pointer")->valuestring,
                 "/contents/list_topo/0/list_module/3/list_port_tx/0/list_next_port/0/m_id");
    // Compared after parsing, so the quote is back without its backslash: the id has survived both
    // the reading and the writing.
    EXPECT_STREQ(cJSON_GetObjectItem(finding, "module")->valuestring, "x\"q");

    WriteFile("clean.json", Topology());
    const tooltest::ToolRun clean = tooltest::RunTool({"validate", "clean.json", "--json"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "{\"findings\":[],\"errors\":0,\"warnings\":0}\n");
    // A finding outside any module has no "module" key.
    WriteFile("nojson.json", "{");
    // A document cut off after its first brace fails as a whole, so its finding belongs to no
    // module and the key is left out rather than set to null or to an empty text.
    const tooltest::ToolRun nojson = tooltest::RunTool({"validate", "nojson.json", "--json"});
    EXPECT_EQ(nojson.out.find("\"module\""), std::string::npos) << nojson.out;
}

TEST(Validate, ExitStatusAndNothingWritten) {
    testsupport::ScopedWorkDir dir;
    // This is a path into the source tree, so the resource file does not show up in the folder
    // listed at the end.
    const std::string resource = (SourceDir() / "examples/base-two-dsp/dsp_resource.json").string();
    WriteFile("clean.json", Topology());
    // "Type" differs from the known key in case only, which is a warning, while the repeated id
    // "mid" in the next file is an error. The two files separate status 0 with findings from
    // status 1.
    WriteFile("warned.json", Topology(R"({"id":"x","Type":1})"));
    WriteFile("broken.json", Topology(R"({"id":"mid"})"));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 0 means no error, warnings or not; 1 means at least one error, and an unreadable
    // topology counts as one; 2 means the arguments are wrong. Among the last are --product
    // without --resource, --subtype without --product, a product that is unknown or no number, a
    // second document, and an option that the command does not have.
    const Case cases[] = {
        {{"validate", "clean.json"}, 0},
        {{"validate", "warned.json"}, 0},
        {{"validate", "broken.json"}, 1},
        {{"validate", "missing.json"}, 1},
        {{"validate", "clean.json", "--resource", resource, "--product", "14"}, 0},
        {{"validate", "clean.json", "--resource", resource, "--product", "23", "--subtype", "1"}, 0},
        {{"validate"}, 2},
        {{"validate", "a.json", "b.json"}, 2},
        {{"validate", "clean.json", "--product", "14"}, 2},
        {{"validate", "clean.json", "--resource", resource, "--product", "99"}, 2},
        {{"validate", "clean.json", "--resource", resource, "--product", "x"}, 2},
        {{"validate", "clean.json", "--subtype", "1"}, 2},
        {{"validate", "clean.json", "--output", "o.json"}, 2},
    };
    for (const Case& c : cases) {
        const tooltest::ToolRun run = tooltest::RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.out << run.err;
        // With wrong arguments standard output stays empty, so a caller that reads findings from
        // it gets none by mistake.
        if (c.status == 2) {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
    // No call was made: no log, no image, no output.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files.insert(entry.path().filename().string());
    // Equality with the three inputs rules out any added file, and missing.json was not created
    // either.
    EXPECT_EQ(files, (std::set<std::string>{"broken.json", "clean.json", "warned.json"}));
}

// With a product, the analysis runs in memory and its report gives the load
// of the DSPs against the budget and each loop it cuts, with the loop's path
// in the document's terms (no link dummy), and the module that it leaves
// out (an error: the call drops it without a word); nothing is written.
TEST(Validate, ProductFindingsComeFromTheAnalysis) {
    testsupport::ScopedWorkDir dir;
    WriteFile("loop.json", tooltest::kLoopTopology);
    WriteFile("resource.json", tooltest::kLoopResource);
    std::string heavy = tooltest::kLoopResource;
    const std::string fifty = "\"cpu_ulitity\":50";
    // Raises the cost of type 30 from 50 to 99. The first match is the only entry with 50, and the
    // new text has the same length.
    heavy.replace(heavy.find(fifty), fifty.size(), "\"cpu_ulitity\":99");
    WriteFile("heavy.json", heavy);
    const std::string loopLine =
        "loop.json:3:68: warning: the analysis will cut a loop at this input (a#1, fed by b output 0): a -> b -> a; "
        "the processing order does not wait for it (module \"a\") [/contents/list_topo/0/list_module/1/list_port_rx/1]";
    // Module orphan has a type with a cost, yet it adds nothing to the loads below: 1 + 99 + 45 +
    // 45 + 1 gives the 191 without it.
    const std::string orphanLine =
        "loop.json:11:1: error: the analysis for product 14 reaches this module from no source module: the call "
        "leaves it out of the analysed topology (module \"orphan\") [/contents/list_topo/0/list_module/6]";
    struct Case {
        const char* resource;
        std::vector<std::string> lines;
    };
    // With the plain file, in and a make 51 on DSP 0; b would bring that to 96, above 82, so b, c
    // and out go to DSP 1 with 45 + 45 + 1 = 91. All in all that is 142, within 164, so the
    // warning on the total appears only for the heavy file. The remaining warning in both counts
    // is for meter, whose type 40 is not in the catalogue.
    const Case cases[] = {
        {"resource.json",
         {"loop.json:1:39: warning: the analysis for product 14 puts a CPU load of 91.00 on DSP 1, above the budget "
          "of 82 [/contents/list_topo/0]",
          loopLine, orphanLine, "1 error, 3 warnings"}},
        // a (99) does not fit beside in: it and all behind it go to DSP 1,
        // 190 there and 191 in all.
        {"heavy.json",
         {"loop.json:1:39: warning: the analysis for product 14 puts a CPU load of 190.00 on DSP 1, above the budget "
          "of 82 [/contents/list_topo/0]",
          "loop.json:1:39: warning: the modules' CPU load, 191.00 in all, is above the 164.00 that the 2 DSP(s) of "
          "product 14 hold at 82 each [/contents/list_topo/0]",
          "1 error, 4 warnings",
          loopLine, orphanLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        const tooltest::ToolRun run =
            tooltest::RunTool({"validate", "loop.json", "--resource", c.resource, "--product", "14"});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        // Each line must be present as a whole, but the order is not checked, so the rows may list
        // the summary anywhere.
        for (const std::string& line : c.lines) EXPECT_TRUE(tooltest::HasLine(run.out, line)) << line << "\n" << run.out;
    }
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files.insert(entry.path().filename().string());
    // Only the inputs written above are left, although the analysis ran for both resource files.
    EXPECT_EQ(files, (std::set<std::string>{"heavy.json", "loop.json", "resource.json"}));
}

}  // namespace
