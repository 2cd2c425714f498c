// The report page as text: the hashes its policy names, the escaping of
// everything that comes from the documents, and the page of a compile whose
// module ids are markup. What the page shows in a browser is checked by
// tests/browser/report_browser_test.py.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "report/Report.h"
#include "report/ReportAssets.h"
#include "report/Sha256.h"
#include "support/Output.h"
#include "tools/Graph.h"
#include "cli/tools/ToolTestSupport.h"

namespace {

using cli::report::Base64;
using cli::report::CspHash;
using cli::report::EmbeddedJson;
using cli::report::Sha256;

std::string Hex(const std::array<uint8_t, 32>& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

TEST(ReportHash, Sha256AndBase64MatchKnownValues) {
    struct Case {
        std::string input;
        const char* sha256;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks: the padding does not fit after 56 bytes.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(Sha256(c.input)), c.sha256) << c.input;
    const uint8_t bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(Base64(bytes, 1), "Zg==");
    EXPECT_EQ(Base64(bytes, 2), "Zm8=");
    EXPECT_EQ(Base64(bytes, 6), "Zm9vYmFy");
    EXPECT_EQ(CspHash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(ReportEscaping, EmbeddedJsonCannotEndTheScriptAndKeepsItsValue) {
    const std::string json = "{\"id\":\"</script><img src=x onerror=alert(1)>&amp;\xE2\x80\xA8\xE2\x80\xA9\xE2\x82\xAC\"}";
    const std::string safe = EmbeddedJson(json);
    for (const char* raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(safe.find(raw), std::string::npos) << raw;
    EXPECT_NE(safe.find("\xE2\x82\xAC"), std::string::npos);  // other characters stay as they are
    cJSON* before = cJSON_Parse(json.c_str());
    cJSON* after = cJSON_Parse(safe.c_str());
    ASSERT_TRUE(before && after);
    EXPECT_STREQ(cJSON_GetObjectItem(before, "id")->valuestring, cJSON_GetObjectItem(after, "id")->valuestring);
    cJSON_Delete(before);
    cJSON_Delete(after);
    EXPECT_EQ(cli::report::HtmlText("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

// The text between the first `open` after `from` and the next `close`.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t from = 0) {
    const size_t start = text.find(open, from);
    if (start == std::string::npos) return "";
    const size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? "" : text.substr(start + open.size(), end - start - open.size());
}

TEST(ReportPage, HostileIdsStayDataAndOnlyTheBuiltInScriptIsAllowed) {
    const std::string hostile = "<img src=x onerror=alert(1)>";
    std::string topology = tooltest::kLoopTopology;
    for (size_t at = topology.find("\"b\""); at != std::string::npos; at = topology.find("\"b\"", at + 1))
        topology.replace(at, 3, "\"</script><script>alert(2)</script>\"");
    for (size_t at = topology.find("\"c\""); at != std::string::npos; at = topology.find("\"c\"", at + 1))
        topology.replace(at, 3, "\"" + hostile + "\"");
    const tooltest::CompiledTopology compiled(topology, tooltest::kLoopResource);
    ASSERT_EQ(compiled.Result(), 0);
    cli::report::CompileReportInput input;
    input.result = &compiled.Call();
    input.topology = hostile + ".json";
    input.output = "out.json";
    input.productType = 14;
    input.dotProgram = cli::tools::FindDot();  // the drawing too, where dot is installed
    const std::string page = cli::report::CompileReportHtml(input);

    // The policy: nothing from anywhere, the script and style by their hashes.
    const std::string policy = Between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    EXPECT_EQ(policy.rfind("default-src 'none';", 0), 0u) << policy;
    EXPECT_NE(policy.find("script-src " + CspHash(kReportScript) + ";"), std::string::npos);
    EXPECT_NE(policy.find("style-src " + CspHash(kReportStyle) + ";"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);

    // Three script elements' worth of tags: the data block and the page's
    // script, each closed once; no tag of the documents reaches the markup.
    size_t scripts = 0;
    for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++scripts;
    EXPECT_EQ(scripts, 2u);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(Between(page, "<script>", "</script>"), kReportScript);

    // The data still holds the ids exactly.
    const std::string data = Between(page, "<script type=\"application/json\" id=\"report-data\">", "</script>");
    cJSON* tree = cJSON_Parse(data.c_str());
    ASSERT_TRUE(tree);
    const cJSON* modules = cJSON_GetObjectItem(tree, "modules");
    bool found = false;
    for (const cJSON* module = modules ? modules->child : nullptr; module; module = module->next)
        found = found || hostile == cJSON_GetArrayItem(module, 0)->valuestring;
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "files"), "topology")->valuestring),
              hostile + ".json");
    cJSON_Delete(tree);
}

// Each message lists the modules its text names, by their rows in the
// page's module table: every word that is an id ("a" and "in" are ids here,
// and words of the text too), the loop's module before the '#' of its
// input, the module missing from the resource file; a number names none.
TEST(ReportPage, MessagesPointAtTheModulesTheyName) {
    const tooltest::CompiledTopology compiled(tooltest::kLoopTopology, tooltest::kLoopResource);
    ASSERT_EQ(compiled.Result(), 0);
    cli::report::CompileReportInput input;
    input.result = &compiled.Call();
    input.topology = "topology.json";
    input.output = "out.json";
    input.productType = 14;
    const std::string page = cli::report::CompileReportHtml(input);
    const std::string data = Between(page, "<script type=\"application/json\" id=\"report-data\">", "</script>");
    cJSON* tree = cJSON_Parse(data.c_str());
    ASSERT_TRUE(tree);
    std::vector<std::string> rows;
    for (const cJSON* module = cJSON_GetObjectItem(tree, "modules")->child; module; module = module->next)
        rows.push_back(cJSON_GetArrayItem(module, 0)->valuestring);
    using Ids = std::vector<std::string>;
    std::map<std::string, Ids> named;  // message text to the ids of its rows, the same at each repetition
    for (const cJSON* message = cJSON_GetObjectItem(tree, "messages")->child; message; message = message->next) {
        Ids ids;
        for (const cJSON* row = cJSON_GetArrayItem(message, 3)->child; row; row = row->next)
            ids.push_back(rows.at(static_cast<size_t>(row->valueint)));
        const std::string text = cJSON_GetArrayItem(message, 2)->valuestring;
        if (!named.emplace(text, ids).second) {
            EXPECT_EQ(named[text], ids) << text;
        }
    }
    cJSON_Delete(tree);
    EXPECT_EQ(named["Detected a loop in module input a#1.\n"], (Ids{"a", "in", "a"}));
    EXPECT_EQ(named["module id meter is not int the dsp resource file.\n"], Ids{"meter"});
    EXPECT_EQ(named["Topo version 3.\n"], Ids{});
}

TEST(ReportPage, CompileWritesThePageAndRefusesOneOfItsOwnFiles) {
    const tooltest::CompiledTopology compiled(tooltest::kLoopTopology, tooltest::kLoopResource);
    const std::string dir = compiled.Dir().string();
    const tooltest::ToolRun run = tooltest::RunTool({"compile", dir + "/topology.json", "--product", "14", "--resource",
                                                     dir + "/resource.json", "-o", dir + "/again.json", "--dir", dir,
                                                     "--report", dir + "/page.html"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tooltest::HasLine(run.out, "  report             " + dir + "/page.html")) << run.out;
    std::string page;
    std::string problem;
    ASSERT_TRUE(api::ReadWholeFile(dir + "/page.html", page, problem)) << problem;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // The page lists every message of the call, its info lines too, though
    // the tool prints only the warnings and errors as they come.
    const std::string data = Between(page, "<script type=\"application/json\" id=\"report-data\">", "</script>");
    cJSON* tree = cJSON_Parse(data.c_str());
    ASSERT_TRUE(tree);
    std::vector<std::string> levels, calledLevels;
    const cJSON* messages = cJSON_GetObjectItem(tree, "messages");
    for (const cJSON* message = messages ? messages->child : nullptr; message; message = message->next)
        levels.push_back(cJSON_GetArrayItem(message, 0)->valuestring);
    cJSON_Delete(tree);
    for (const api::CallMessage& message : compiled.Call().messages) calledLevels.push_back(cli::LevelName(message.level));
    ASSERT_GE(levels.size(), calledLevels.size());
    levels.resize(calledLevels.size());  // the findings follow the messages
    EXPECT_EQ(levels, calledLevels);
    EXPECT_NE(std::find(levels.begin(), levels.end(), "info"), levels.end());

    // A page that cannot be written fails the command, and says so.
    const tooltest::ToolRun unwritable = tooltest::RunTool(
        {"compile", dir + "/topology.json", "--product", "14", "--resource", dir + "/resource.json", "-o",
         dir + "/again.json", "--dir", dir, "--report", dir + "/no-such-folder/page.html"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the report " + dir + "/no-such-folder/page.html"), std::string::npos)
        << unwritable.err;

    // The comparison's page holds the diff of diff --json.
    const tooltest::ToolRun diff = tooltest::RunTool(
        {"diff", dir + "/out.json", dir + "/again.json", "--report", dir + "/diff.html"});
    EXPECT_EQ(diff.status, 0) << diff.err;
    std::string diffPage;
    ASSERT_TRUE(api::ReadWholeFile(dir + "/diff.html", diffPage, problem)) << problem;
    EXPECT_NE(diffPage.find("\"kind\":\"diff\""), std::string::npos);
    EXPECT_NE(diffPage.find("\"same\":true"), std::string::npos);

    const tooltest::ToolRun clash = tooltest::RunTool({"compile", dir + "/topology.json", "--product", "14",
                                                       "--resource", dir + "/resource.json", "--report",
                                                       dir + "/topology.json"});
    EXPECT_EQ(clash.status, 2) << clash.err;
}

// The page counts as compile does: eskel's record cut of an added module is
// a note among the messages, and the summary's count has no warning.
TEST(ReportPage, AWarningThatFollowsFromTheRulesIsANoteOnThePage) {
    testsupport::ScopedWorkDir dir;
    const std::string example = (testsupport::SourceDir() / "examples" / "eskel").string();
    const tooltest::ToolRun run = tooltest::RunTool({"compile", example, "--report", "page.html"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string page, problem;
    ASSERT_TRUE(api::ReadWholeFile("page.html", page, problem)) << problem;
    EXPECT_NE(page.find(R"(["note",2,"module aecPreDummyInput: list_port_rx holds 12 ports)"), std::string::npos);
    EXPECT_EQ(page.find(R"(["warning",2,"module aecPreDummyInput)"), std::string::npos);
    EXPECT_NE(page.find(R"("errors":0,"warnings":0)"), std::string::npos);
}

}  // namespace
