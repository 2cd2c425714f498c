// Warnings for number fields of the topology document and the resource file
// whose value as written the reading turns into another number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "entry/Entry.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "checks/NumberWarnings.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Recorded;
using testsupport::WriteFile;

// One number field of a document: where a value goes, what a warning calls
// it, and what the field holds after the library's reading.
struct Field {
    const char* name;
    const char* place;
    const char* key;
    bool isFloat;
    std::function<std::string(const std::string& value)> document;
    std::function<NumberChanges(const std::string& text)> changes;
    std::function<double(const std::string& text)> read;
};

// A topology with one value at each of four number fields.
std::string Topology(const std::string& buffer, const std::string& input, const std::string& rx,
                     const std::string& dest) {
    return R"({"contents":{"version":1,"list_topo":[{"id":"t","buffer_num":[3,)" + buffer +
           R"(],"list_module":[{"id":"src","type":1,"list_port_tx":[{"list_next_port":[{"id":0,"m_id":"B"},)"
           R"({"id":)" + input + R"(,"m_id":"B"}]}]},{"id":"B","type":16,"rx_num":)" + rx +
           R"(}],"list_route":[{"source":1,"dest":)" + dest + "}]}]}}";
}

std::string Resource(const std::string& cpu, const std::string& levels) {
    return R"({"modules":[{"module_type":1,"cpu_ulitity":)" + cpu + R"(},{"module_type":2,"level_num":)" + levels +
           "}]}";
}

TopoDocument ReadTopology(const std::string& text) {
    TopoDocument document;
    document.fromString(text);
    return document;
}

const jTopo& FirstTopo(const TopoDocument& document) { return *document.contents.list_topo.getVec().at(0); }
const jModule& ModuleAt(const TopoDocument& document, size_t i) {
    return *FirstTopo(document).list_module.getVec().at(i);
}

double ReadResource(const std::string& text, std::function<double(const ModuleEntry&, const ModuleEntry&)> pick) {
    ExportModules catalogue;
    catalogue.fromString(text);
    const auto& entries = catalogue.modules.getVec();
    return pick(*entries.at(0), *entries.at(1));
}

const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        {"connection input", "src", "list_port_tx[0].list_next_port[1].id", false,
         [](const std::string& value) { return Topology("0", value, "0", "0"); }, TopologyNumberChanges,
         [](const std::string& text) {
             return ModuleAt(ReadTopology(text), 0).list_port_tx.getVec().at(0)->list_next_port.getVec().at(1)->id;
         }},
        {"module field", "B", "rx_num", false, [](const std::string& value) { return Topology("0", "0", value, "0"); },
         TopologyNumberChanges,
         [](const std::string& text) { return ModuleAt(ReadTopology(text), 1).rx_num; }},
        {"route", "list_topo[0]", "list_route[0].dest", false,
         [](const std::string& value) { return Topology("0", "0", "0", value); }, TopologyNumberChanges,
         [](const std::string& text) { return FirstTopo(ReadTopology(text)).list_route.getVec().at(0)->dest; }},
        {"int list", "list_topo[0]", "buffer_num[1]", false,
         [](const std::string& value) { return Topology(value, "0", "0", "0"); }, TopologyNumberChanges,
         [](const std::string& text) { return FirstTopo(ReadTopology(text)).buffer_num.getVec().at(1); }},
        {"root field", "contents", "version", false,
         [](const std::string& value) { return R"({"contents":{"version":)" + value + "}}"; }, TopologyNumberChanges,
         [](const std::string& text) { return ReadTopology(text).contents.version; }},
        {"resource int", "modules[1]", "level_num", false,
         [](const std::string& value) { return Resource("1", value); }, ResourceNumberChanges,
         [](const std::string& text) {
             return ReadResource(text, [](const ModuleEntry&, const ModuleEntry& second) { return second.level_num; });
         }},
        {"resource float", "modules[0]", "cpu_ulitity", true,
         [](const std::string& value) { return Resource(value, "1"); }, ResourceNumberChanges,
         [](const std::string& text) {
             return ReadResource(text, [](const ModuleEntry& first, const ModuleEntry&) { return first.cpu_ulitity; });
         }},
    };
    return fields;
}

// The value in a warning is the field's value after reading: the same
// number for an int field, the same float for a float field.
bool WarnsTheFieldValue(const Field& field, const std::string& used, double read) {
    const double warned = std::strtod(used.c_str(), nullptr);
    if (field.isFloat) return static_cast<float>(warned) == static_cast<float>(read);
    return used == std::to_string(static_cast<int>(read)) && warned == read;
}

// Values that the reading turns into another number.
const std::vector<const char*> kChangedInts = {
    "1e400", "-1e400", R"("one")", R"("12abc")", "true", "1.5", "-2.5", "1e300", "-1e300", "3000000000",
    "1234567890.5", "1e-17", R"("12.5")", R"("1.2e1")", R"("")", R"("0x10")", "{}", R"([1,2])",
};
const std::vector<const char*> kChangedFloats = {
    "1e400", "-1e400", R"("abc")", "true", "0.1234567", "3.4e39", "1e-7", "{}",
};

// Values read as the same number; null leaves the field at 0.
struct Kept {
    const char* written;
    double number;
};
const std::vector<Kept> kKeptInts = {
    {"12", 12}, {R"("12")", 12}, {R"(" +12 ")", 12}, {"12.0", 12}, {"-0", 0}, {"null", 0}, {"false", 0},
    {"2147483647", 2147483647.0}, {"-2147483648", -2147483648.0}, {R"("-7")", -7},
};
const std::vector<Kept> kKeptFloats = {
    {"0.5", 0.5}, {R"("0.25")", 0.25}, {"12", 12}, {"null", 0}, {"false", 0}, {"123.456", 123.456}, {R"("1.5")", 1.5},
};

TEST(NumberWarnings, ChangedValuesWarnWithTheValueTheFieldHolds) {
    for (const Field& field : Fields()) {
        for (const char* value : field.isFloat ? kChangedFloats : kChangedInts) {
            SCOPED_TRACE(std::string(field.name) + " = " + value);
            const std::string text = field.document(value);
            const NumberChanges changes = field.changes(text);
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].place, field.place);
            EXPECT_EQ(changes[0].key, field.key);
            EXPECT_EQ(changes[0].written, value);
            const double read = field.read(text);
            EXPECT_TRUE(WarnsTheFieldValue(field, changes[0].used, read)) << changes[0].used << " vs " << read;
        }
    }
}

TEST(NumberWarnings, ValuesReadAsTheSameNumberGiveNoWarning) {
    for (const Field& field : Fields()) {
        for (const Kept& kept : field.isFloat ? kKeptFloats : kKeptInts) {
            SCOPED_TRACE(std::string(field.name) + " = " + kept.written);
            const std::string text = field.document(kept.written);
            EXPECT_TRUE(field.changes(text).empty());
            if (field.isFloat) {
                EXPECT_EQ(static_cast<float>(field.read(text)), static_cast<float>(kept.number));
            } else {
                EXPECT_EQ(field.read(text), kept.number);
            }
        }
    }
}

// Modules that share an id, and a key written twice (the first one read).
TEST(NumberWarnings, OncePerModuleAndKey) {
    const std::string text =
        R"({"contents":{"list_topo":[{"list_module":[{"id":"A","rx_num":"x","tx_num":1.5},{"id":"A","rx_num":"y"},)"
        R"({"id":"C","rx_num":2,"RX_NUM":"z"}]},{"list_module":[{"id":"A","rx_num":"w"}]}]}})";
    const NumberChanges changes = TopologyNumberChanges(text);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].key, "rx_num");
    EXPECT_EQ(changes[0].written, R"("x")");
    EXPECT_EQ(changes[1].key, "tx_num");
    EXPECT_EQ(changes[0].place, "A");
    EXPECT_EQ(changes[1].place, "A");
}

// A module whose id reads empty is named by its place; ports of a module
// qualify their keys.
TEST(NumberWarnings, PlacesAndKeys) {
    const std::string text =
        R"({"contents":{"list_topo":[{"id":"t"},{"list_module":[{"id":{},"type":"x"},{"id":3,)"
        R"("list_port_rx":[{},{"bid":true}]}]}]}})";
    const NumberChanges changes = TopologyNumberChanges(text);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].place, "list_topo[1].list_module[0]");
    EXPECT_EQ(changes[0].key, "type");
    EXPECT_EQ(changes[1].place, "3.000000");  // a number id reads as its "%f" text
    EXPECT_EQ(changes[1].key, "list_port_rx[1].bid");
}

// Records that the reading drops take their changes with them; what it
// kept before the failure keeps them.
TEST(NumberWarnings, DroppedRecordsGiveNoWarning) {
    const std::string topology =
        R"({"contents":{"version":1.5,"list_topo":[{"list_module":[{"id":"A","type":"x"}]},)"
        R"({"list_module":[{"id":"B","type":"y","list_port_rx":{}}]},{"list_module":[{"id":"C","type":"z"}]}]}})";
    const NumberChanges changes = TopologyNumberChanges(topology);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].key, "version");
    EXPECT_EQ(changes[1].place, "A");

    const NumberChanges resource = ResourceNumberChanges(R"({"modules":[{"level_num":"a"},{"level_num":"b"},5]})");
    ASSERT_EQ(resource.size(), 2u);
    EXPECT_EQ(resource[1].place, "modules[1]");
    EXPECT_TRUE(ResourceNumberChanges(R"({"modules":{"level_num":"a"}})").empty());
    EXPECT_TRUE(TopologyNumberChanges(R"({"contents":[{"version":"a"}]})").empty());
    EXPECT_TRUE(TopologyNumberChanges("not json").empty());
}

class NumberWarningsInAnalyseFile : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
    std::unique_ptr<ITopo> analyser = std::make_unique<ITopo>();

    void SetUp() override { analyser->SetCallback(testsupport::MessageRecorder::Callback); }

    // The messages up to and with the first progress line.
    std::vector<Recorded> Leading() const {
        std::vector<Recorded> leading;
        for (const Recorded& m : recorder.messages) {
            leading.push_back(m);
            if (m.level == 2) break;
        }
        return leading;
    }
};

// A connection to input 1 whose index reads as 0 would feed input 0 twice
// and leave input 1 unfed: the warning names the source module and the key.
TEST_F(NumberWarningsInAnalyseFile, ConnectionIndexThatReadsAsAnotherInput) {
    for (const char* index : {"1e400", "-1e400", R"("one")"}) {
        SCOPED_TRACE(index);
        recorder.messages.clear();
        WriteFile("topology.json",
                  R"({"contents":{"version":1,"list_topo":[{"list_module":[{"id":"A","type":1,"tx_num":1,)"
                  R"("list_port_tx":[{"list_next_port":[{"id":0,"m_id":"B"},{"id":)" + std::string(index) +
                      R"(,"m_id":"B"}]}]},{"id":"B","type":16,"rx_num":2,"list_port_rx":[{"id":0},{"id":1}]}]}]}})");
        EXPECT_EQ(analyser->AnalyseFile("topology.json", "out.json"), 0);
        const std::string warning =
            "module A: list_port_tx[0].list_next_port[1].id " + std::string(index) + " read as 0.\n";
        EXPECT_EQ(Leading(), (std::vector<Recorded>{{0, 2, warning}, {2, 0, "Topo version 1.\n"}}));
    }
}

// A number beyond double range where a list or a record belongs reads as
// null: the list stays empty, the modules that only it connected are left
// out, and the number-change warning says so.
TEST_F(NumberWarningsInAnalyseFile, NumberWhereAListBelongsReadsAsNull) {
    WriteFile("topology.json",
              R"({"contents":{"version":1,"list_topo":[{"list_module":[{"id":"A","type":1,"tx_num":1,)"
              R"("list_port_tx":1e400},{"id":"B","type":16,"rx_num":1,"list_port_rx":[{"id":0}]}]}]}})");
    EXPECT_EQ(analyser->AnalyseFile("topology.json", "out.json"), 0);
    EXPECT_EQ(Leading(), (std::vector<Recorded>{{0, 2, "module A: list_port_tx 1e400 read as null.\n"},
                                                {2, 0, "Topo version 1.\n"}}));
    TopoDocument read;
    read.fromString(testsupport::ReadFile("topology.json"));
    EXPECT_TRUE(ModuleAt(read, 0).list_port_tx.getVec().empty());

    // Below the top record as well, and once per place and key.
    const NumberChanges changes = TopologyNumberChanges(R"({"contents":{"list_topo":-1e400}})");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].place, "contents");
    EXPECT_EQ(changes[0].key, "list_topo");
    EXPECT_EQ(changes[0].used, "null");
    EXPECT_EQ(changes[0].pointer, "/contents/list_topo");
}

// A caller that asks for the findings gets them from the call's own read:
// every note to the depth asked for, and the changes that it warned of.
TEST_F(NumberWarningsInAnalyseFile, FindingsOfTheCallsOwnRead) {
    WriteFile("topology.json",
              R"({"contents":{"version":"1","list_topo":[{"list_module":[{"id":"A","type":1,"RX_num":2,)"
              R"("tx_num":1.5,"colour":3}]}]}})");
    for (const CheckDepth depth : {CheckDepth::kNumberChanges, CheckDepth::kEverything}) {
        FieldCheck check;
        analyser->SetFieldCheck(&check, depth);
        EXPECT_EQ(analyser->AnalyseFile("topology.json", "out.json"), 0);
        ASSERT_EQ(check.changes.size(), 1u);
        EXPECT_EQ(check.changes[0].pointer, "/contents/list_topo/0/list_module/0/tx_num");
        EXPECT_EQ(check.changes[0].ownerId, "A");
        std::vector<std::string> notes;
        for (const FieldNote& note : check.notes) notes.push_back(note.pointer);
        EXPECT_EQ(notes, depth == CheckDepth::kNumberChanges
                             ? std::vector<std::string>{}
                             : (std::vector<std::string>{"/contents/version",
                                                         "/contents/list_topo/0/list_module/0/RX_num",
                                                         "/contents/list_topo/0/list_module/0/colour"}));
    }
}

// The warnings follow the parse failure of the same file and precede the
// analysis; the dropped topology gives none.
TEST_F(NumberWarningsInAnalyseFile, AfterTheParseFailureBeforeTheAnalysis) {
    WriteFile("topology.json",
              R"({"contents":{"version":2,"list_topo":[{"list_module":[{"id":"A","rx_num":1.5}]},)"
              R"({"list_module":[{"id":"B","rx_num":2.5,"list_port_tx":7}]}]}})");
    EXPECT_EQ(analyser->AnalyseFile("topology.json", "out.json"), 0);
    EXPECT_EQ(Leading(), (std::vector<Recorded>{{1, 7, "parse file topology.json fail.\n"},
                                                {0, 2, "module A: rx_num 1.5 read as 1.\n"},
                                                {2, 0, "Topo version 2.\n"}}));
}

TEST(NumberWarningsInACall, ResourceWarningsFollowItsParseFailure) {
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
    WriteFile("topology.json", R"({"contents":{"version":1,"list_topo":[]}})");
    WriteFile("resource.json", R"({"modules":[{"module_type":1,"cpu_ulitity":"two","level_num":1},4]})");
    EXPECT_EQ(RunMervane(14, 0, testsupport::MessageRecorder::Callback, "topology.json", "resource.json", "out.json"),
              0);
    ASSERT_GE(recorder.messages.size(), 3u);
    EXPECT_EQ(std::vector<Recorded>(recorder.messages.begin(), recorder.messages.begin() + 3),
              (std::vector<Recorded>{{1, 7, "parse file resource.json fail.\n"},
                                     {0, 2, "module modules[0]: cpu_ulitity \"two\" read as 0.\n"},
                                     {2, 0, "Topo version 1.\n"}}));
}

}  // namespace
