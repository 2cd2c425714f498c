// Which warnings of a call follow from the product's own rules: the cut of a
// port list of a module that the analysis adds, and nothing the document
// wrote or a count that overflowed its byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/Documents.h"
#include "api/RuleNotes.h"
#include "entry/Messages.h"

namespace {

// A first topology with modules of these ids, and a second one whose ids
// the analysis never sees.
TopoDocument DocumentWith(const std::vector<std::string>& ids, const std::string& secondTopologyId = "") {
    // With ids {"a"} and second id "b" the finished text is
    // {"contents":{"list_topo":[{"list_module":[{"id":"a"}]},{"list_module":[{"id":"b"}]}]}}. The
    // ids are pasted in without escaping, so a quote or backslash in one would break the JSON.
    std::string modules;
    for (const std::string& id : ids) modules += std::string(modules.empty() ? "" : ",") + R"({"id":")" + id + R"("})";
    std::string text = R"({"contents":{"list_topo":[{"list_module":[)" + modules + "]}";
    if (!secondTopologyId.empty()) text += R"(,{"list_module":[{"id":")" + secondTopologyId + R"("}]})";
    text += "]}}";
    TopoDocument document;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has a
    // document to return.
    EXPECT_NE(api::ReadDocumentText(text, document), DocumentRead::kNothing) << text;
    return document;
}

// Spells the message out by hand, closing newline included. The rows expecting true hold only
// while this wording agrees with msg::kRecordCut.format, which the last test formats and passes to
// the same call.
std::string CutText(const std::string& module, const std::string& what) {
    return "module " + module + ": " + what + ", flowchart record cut to fit.\n";
}

struct Said {
    int level;
    int code;
    std::string text;
    bool note;  // follows from the product's rules
};

// One row of the table. All its messages go to a single RuleNotes, so an earlier message can
// change the answer to a later one.
struct NoteCase {
    const char* name;
    std::vector<std::string> documentIds;
    std::vector<Said> messages;  // in the call's order
    std::string secondTopologyId = "";
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of NoteCase. A
// failing row then shows its name instead of a dump of its members.
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

const int kLevel = msg::kRecordCut.level;
const int kCode = msg::kRecordCut.code;

// The same text can expect either answer: the aecPreDummyInput cut is true when the first topology
// holds only aec1, and false once that topology holds aecPreDummyInput itself. In the overflow
// row, rx_num 300 is reported first, so the following cut of dummy_input1 to 255 is false too,
// while dummy_output1 in the same call stays true.
const NoteCase kNoteCases[] = {
    {"an added module's list cut by its own wiring",
     {"aec1"},
     {{kLevel, kCode, CutText("aecPreDummyInput", "list_port_rx holds 12 ports for rx_num 8"), true}}},
    {"a numbered link dummy's list cut",
     {"a"},
     {{kLevel, kCode, CutText("dummy_input2", "list_port_tx holds 3 ports for tx_num 2"), true}}},
    {"a record that the document wrote",
     {"out_peq"},
     {{kLevel, kCode, CutText("out_peq", "list_port_rx holds 2 ports for rx_num 1"), false}}},
    {"the document's own module under an added module's id",
     {"aecPreDummyInput"},
     {{kLevel, kCode, CutText("aecPreDummyInput", "list_port_rx holds 12 ports for rx_num 8"), false}}},
    {"an added id in a topology that the analysis does not take",
     {"a"},
     {{kLevel, kCode, CutText("aecPreDummyInput", "list_port_rx holds 12 ports for rx_num 8"), true}},
     "aecPreDummyInput"},
    {"an added module whose count overflowed its byte, and its lists then",
     {"a"},
     {{kLevel, kCode, CutText("dummy_input1", "rx_num 300 does not fit a byte"), false},
      {kLevel, kCode, CutText("dummy_input1", "list_port_rx holds 300 ports for rx_num 255"), false},
      {kLevel, kCode, CutText("dummy_output1", "list_port_tx holds 3 ports for tx_num 2"), true}}},
    {"an id that only looks like an added one",
     {"a"},
     {{kLevel, kCode, CutText("dummy_inputx", "list_port_rx holds 3 ports for rx_num 2"), false},
      {kLevel, kCode, CutText("aecPreDummyInput: x", "list_port_rx holds 3 ports for rx_num 2"), false}}},
    {"the same words at another level or code, or cut short by the log's buffer",
     {"a"},
     {{1, kCode, CutText("aecPreDummyInput", "list_port_rx holds 12 ports for rx_num 8"), false},
      {kLevel, kCode + 1, CutText("aecPreDummyInput", "list_port_rx holds 12 ports for rx_num 8"), false},
      {kLevel, kCode, "module aecPreDummyInput: list_port_rx holds 12 ports for rx_num 8, flowchart rec", false},
      {kLevel, kCode, "module aecPreDummyInput, flowchart record cut to fit.\n", false}}},
};

class RuleNotesCase : public ::testing::TestWithParam<NoteCase> {};

TEST_P(RuleNotesCase, TellsWhatFollowsFromTheRules) {
    const NoteCase& c = GetParam();
    api::RuleNotes notes;
    // The document goes in before the first question, since the ids it wrote decide which modules
    // count as added.
    notes.TopologyRead(DocumentWith(c.documentIds, c.secondTopologyId));
    for (const Said& said : c.messages)
        EXPECT_EQ(notes.FollowsFromRules(said.level, said.code, said.text), said.note) << said.text;
}

INSTANTIATE_TEST_SUITE_P(Messages, RuleNotesCase, ::testing::ValuesIn(kNoteCases));

// The record cut is the library's own message: the text it formats is the
// one taken apart.
TEST(RuleNotes, ReadsTheLibrarysOwnRecordCutText) {
    api::RuleNotes notes;
    notes.TopologyRead(DocumentWith({"a"}));
    // Must hold the whole message: a text cut short is not recognised, as the "flowchart rec" row
    // shows, and the expectation would fail.
    char text[256];
    std::snprintf(text, sizeof text, msg::kRecordCut.format, "aecPreDummyInput", "list_port_rx holds 12 ports for rx_num 8");
    EXPECT_TRUE(notes.FollowsFromRules(msg::kRecordCut.level, msg::kRecordCut.code, text));
}

}  // namespace
