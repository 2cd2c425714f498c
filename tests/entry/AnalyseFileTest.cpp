/*
 * Runs ITopo::AnalyseFile on small files and checks the return value, the reported messages and
 * what the output file then holds. The fixture gives each test a work folder and an analyser whose
 * callback feeds the recorder, and Problems() filters out the progress lines. Single tests cover
 * missing and empty input, an output that cannot be opened and an output that is the input. A
 * table of texts is then run twice, to a separate output and in place, because a partly read text
 * is written in the first case and refused in the second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Recorded;
using testsupport::WriteFile;

// The defaults written when contents has no members: empty text, 0, and null for the list.
const char kEmptyDocument[] = R"({"contents":{"ipaddr":"","version":0,"list_topo":null}})";

// Members are destroyed in reverse order, so the analyser goes before the recorder its callback
// reports to, and the work folder goes last.
class AnalyseFileTest : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
    std::unique_ptr<ITopo> analyser = std::make_unique<ITopo>();

    void SetUp() override { analyser->SetCallback(testsupport::MessageRecorder::Callback); }

    // Warnings and errors only: the progress lines belong to the analysis.
    std::vector<Recorded> Problems() const {
        std::vector<Recorded> problems;
        for (const Recorded& m : recorder.messages)
            if (m.level != 2) problems.push_back(m);
        return problems;
    }
};

TEST_F(AnalyseFileTest, MissingInputLeavesTheOutputAlone) {
    WriteFile("out.json", "earlier result");
    EXPECT_EQ(analyser->AnalyseFile("missing.json", "out.json"), -1);
    // Compares all messages, not just Problems(), so it also shows that no progress line came
    // before the failure.
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 5, "open file missing.json fail.\n"}}));
    EXPECT_EQ(ReadFile("out.json"), "earlier result");
}

TEST_F(AnalyseFileTest, EmptyInputLeavesTheOutputAlone) {
    WriteFile("empty.json", "");
    WriteFile("out.json", "earlier result");
    EXPECT_EQ(analyser->AnalyseFile("empty.json", "out.json"), -1);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 6, "read file empty.json empty.\n"}}));
    EXPECT_EQ(ReadFile("out.json"), "earlier result");
}

TEST_F(AnalyseFileTest, UnwritableOutputIsReportedAfterTheAnalysis) {
    WriteFile("in.json", R"({"contents":{"version":1}})");
    // A folder under the output's name makes the open fail, even for a user who may write
    // anywhere.
    std::filesystem::create_directory("outdir");
    EXPECT_EQ(analyser->AnalyseFile("in.json", "outdir"), -1);
    EXPECT_EQ(Problems(), (std::vector<Recorded>{{1, 5, "open file outdir fail.\n"}}));
}

TEST_F(AnalyseFileTest, InputMayBeTheOutput) {
    WriteFile("doc.json", R"({"contents":{"ipaddr":"1.2.3.4","version":7,"comment":"dropped"}})");
    EXPECT_EQ(analyser->AnalyseFile("doc.json", "doc.json"), 0);
    // Members the document does not know, such as comment, are not written back, and the absent
    // list comes out as null.
    EXPECT_EQ(ReadFile("doc.json"), R"({"contents":{"ipaddr":"1.2.3.4","version":7,"list_topo":null}})");
    EXPECT_TRUE(Problems().empty());
}

// The name becomes part of the gtest test name, so it must be unique and hold only letters, digits
// and underscores.
struct ReadCase {
    const char* name;
    std::string input;
    bool reportsParseFailure;
    std::string output;  // empty: nothing was read, and the output stays as it was
};

// Without this, gtest would print a failing parameter as raw bytes.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

const char kEarlierOutput[] = "earlier result";

// A reported parse failure and an empty output go together except in
// BrokenListKeepsEarlierMembers, where the members before the bad list survive and are written.
const ReadCase kReadCases[] = {
    {"NotJson", "this is no json", true, ""},
    {"OnlyWhiteSpace", " \n\t ", true, ""},
    {"ArrayAtTop", "[1,2]", true, ""},
    {"NoContentsKey", R"({"other":{"version":3}})", true, ""},
    {"ContentsNotObject", R"({"contents":5})", true, ""},
    {"ContentsNull", R"({"contents":null})", true, ""},
    {"TruncatedText", R"({"contents":{"version":3)", true, ""},
    {"StrayComma", R"({"contents":{"version":3,}})", true, ""},
    {"BrokenListKeepsEarlierMembers", R"({"contents":{"ipaddr":"a","version":2,"list_topo":{}}})", true,
     R"({"contents":{"ipaddr":"a","version":2,"list_topo":null}})"},
    {"EmptyContents", R"({"contents":{}})", false, kEmptyDocument},
    {"KeyInCapitals", R"({"CONTENTS":{"Version":3,"list_topo":[]}})", false,
     R"({"contents":{"ipaddr":"","version":3,"list_topo":null}})"},
    {"ByteOrderMark", "\xEF\xBB\xBF" R"({"contents":{"version":4}})", false,
     R"({"contents":{"ipaddr":"","version":4,"list_topo":null}})"},
    {"TrailingText", R"({"contents":{"version":5}} trailing)", false,
     R"({"contents":{"ipaddr":"","version":5,"list_topo":null}})"},
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added here.
class DocumentRead : public AnalyseFileTest, public ::testing::WithParamInterface<ReadCase> {};

// The document read from the text is analysed and written; text that yields
// no document at all leaves the output alone, as an empty file does.
TEST_P(DocumentRead, WritesWhatWasReadAndReportsWhatWasNot) {
    const ReadCase& c = GetParam();
    WriteFile("topology.json", c.input);
    WriteFile("out.json", kEarlierOutput);
    const bool nothingRead = c.output.empty();
    // The result follows what was read, not whether a failure was reported: the broken list
    // reports message 7 yet returns 0 and writes version 2 with a null list.
    EXPECT_EQ(analyser->AnalyseFile("topology.json", "out.json"), nothingRead ? -1 : 0);
    const std::vector<Recorded> expected =
        c.reportsParseFailure ? std::vector<Recorded>{{1, 7, "parse file topology.json fail.\n"}}
                              : std::vector<Recorded>{};
    EXPECT_EQ(Problems(), expected);
    EXPECT_EQ(ReadFile("out.json"), nothingRead ? kEarlierOutput : c.output);
}

// In place, a topology that was read only in part stays as it was: written
// back, the part that could not be read would be lost.
TEST_P(DocumentRead, InPlaceKeepsWhatCouldNotBeRead) {
    const ReadCase& c = GetParam();
    WriteFile("topology.json", c.input);
    // Here the parse failure decides, not an empty output: the broken list, which returns 0 with a
    // separate output, returns -1 and keeps its text.
    const bool written = !c.reportsParseFailure;
    // The other spelling of the path means that comparing the two names as text would not show
    // they are one file.
    EXPECT_EQ(analyser->AnalyseFile("topology.json", "./topology.json"), written ? 0 : -1);
    EXPECT_EQ(ReadFile("topology.json"), written ? c.output : c.input);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

}  // namespace
