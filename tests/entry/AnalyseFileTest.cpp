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

const char kEmptyDocument[] = R"({"contents":{"ipaddr":"","version":0,"list_topo":null}})";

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
    std::filesystem::create_directory("outdir");
    EXPECT_EQ(analyser->AnalyseFile("in.json", "outdir"), -1);
    EXPECT_EQ(Problems(), (std::vector<Recorded>{{1, 5, "open file outdir fail.\n"}}));
}

TEST_F(AnalyseFileTest, InputMayBeTheOutput) {
    WriteFile("doc.json", R"({"contents":{"ipaddr":"1.2.3.4","version":7,"comment":"dropped"}})");
    EXPECT_EQ(analyser->AnalyseFile("doc.json", "doc.json"), 0);
    EXPECT_EQ(ReadFile("doc.json"), R"({"contents":{"ipaddr":"1.2.3.4","version":7,"list_topo":null}})");
    EXPECT_TRUE(Problems().empty());
}

struct ReadCase {
    const char* name;
    std::string input;
    bool reportsParseFailure;
    std::string output;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

const ReadCase kReadCases[] = {
    {"NotJson", "this is no json", true, kEmptyDocument},
    {"OnlyWhiteSpace", " \n\t ", true, kEmptyDocument},
    {"ArrayAtTop", "[1,2]", true, kEmptyDocument},
    {"NoContentsKey", R"({"other":{"version":3}})", true, kEmptyDocument},
    {"ContentsNotObject", R"({"contents":5})", true, kEmptyDocument},
    {"ContentsNull", R"({"contents":null})", true, kEmptyDocument},
    {"TruncatedText", R"({"contents":{"version":3)", true, kEmptyDocument},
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

class DocumentRead : public AnalyseFileTest, public ::testing::WithParamInterface<ReadCase> {};

// Whatever the text holds, the document read from it is analysed and written.
TEST_P(DocumentRead, WritesWhatWasReadAndReportsWhatWasNot) {
    const ReadCase& c = GetParam();
    WriteFile("topology.json", c.input);
    EXPECT_EQ(analyser->AnalyseFile("topology.json", "out.json"), 0);
    const std::vector<Recorded> expected =
        c.reportsParseFailure ? std::vector<Recorded>{{1, 7, "parse file topology.json fail.\n"}}
                              : std::vector<Recorded>{};
    EXPECT_EQ(Problems(), expected);
    EXPECT_EQ(ReadFile("out.json"), c.output);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

}  // namespace
