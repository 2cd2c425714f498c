// The analysis pipeline: the order of its steps, the containers it hands
// them, and the collection and write-back of the module list.
//
// The steps that other units fill are replaced by recording stubs here, so
// that these tests see only the pipeline, the loop walks and the module list.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "support/TestSupport.h"
#include "topo/GraphFixture.h"

using graphfixture::Graph;
using graphfixture::Ids;
using graphfixture::MakeGraph;
using graphfixture::MakeModule;
using testsupport::ScopedWorkDir;

namespace {

std::string Join(const IdList& ids) {
    std::string text;
    for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
    return "[" + text + "]";
}

std::vector<std::string> ModuleIds(const JsonReflectList<jModule>& list) {
    std::vector<std::string> ids;
    for (const auto& module : list.getVec()) ids.push_back(module->id);
    return ids;
}

// One event line per step call and per message, in the order they happen.
std::vector<std::string>* eventSink = nullptr;

void RecordMessage(int, int, const char* text) {
    if (eventSink) eventSink->push_back(std::string("log ") + text);
}

// Runs the real pipeline, collection, loop walks and write-back; every other
// step only records what it was handed. `onAddDummies` may rewire the graph
// the way the dummy step does.
class PipelineProbe : public ITopo {
public:
    std::vector<std::string> events;
    std::function<void(ModuleMap&)> onAddDummies;
    ModuleMap collected;  // the module map as CollectModules left it
    IdList collectedStarts;
    IdList collectedAec;
    size_t bufferCountsSeen = 0;

    PipelineProbe() {
        eventSink = &events;
        SetCallback(RecordMessage);
    }
    ~PipelineProbe() override { eventSink = nullptr; }

    void MarkStandalone(JsonReflectList<jModule>& list) override {
        events.push_back("MarkStandalone " + std::to_string(list.getVec().size()));
        ITopo::MarkStandalone(list);
    }
    void AddAecDummies(JsonReflectList<jModule>& list) override {
        events.push_back("AddAecDummies " + std::to_string(list.getVec().size()));
    }
    void CollectModules(JsonReflectList<jModule>& list, ModuleMap& modules, IdList& start, IdList& aec) override {
        ITopo::CollectModules(list, modules, start, aec);
        collected = modules;
        collectedStarts = start;
        collectedAec = aec;
        events.push_back("CollectModules start=" + Join(start) + " aec=" + Join(aec));
    }
    void DetectLoops(ModuleMap& modules, IdList work) override {
        events.push_back("DetectLoops " + Join(work));
        ITopo::DetectLoops(modules, work);
    }
    int ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) override {
        // Continuations of one walk come back through here; record the walk once.
        const bool outermost = resortDepth++ == 0;
        const std::string given = Join(work);
        ITopo::ResortModules(modules, work, mlist);
        --resortDepth;
        if (outermost) events.push_back("ResortModules " + given + " -> " + Join(mlist));
        return 0;
    }
    uint16_t AllocResource(ModuleMap&, IdList& mlist) override {
        events.push_back("AllocResource " + Join(mlist));
        return 0;
    }
    int AddDummyModules(ModuleMap& modules, IdList& mlist) override {
        events.push_back("AddDummyModules " + Join(mlist));
        if (onAddDummies) onAddDummies(modules);
        return 0;
    }
    void PlaceAecChains(JsonReflectList<jModule>&, IdList& aec, IdList& mlist, ModuleMap&) override {
        events.push_back("PlaceAecChains aec=" + Join(aec) + " " + Join(mlist));
    }
    int ClassifyInterfaces(IdList& mlist, ModuleMap&) override {
        events.push_back("ClassifyInterfaces " + Join(mlist));
        return 0;
    }
    int AssignBuffers(IdList& mlist, ModuleMap&, JsonReflectList<int>& bufferNum) override {
        bufferCountsSeen = bufferNum.getVec().size();
        events.push_back("AssignBuffers " + Join(mlist));
        return 0;
    }
    int BuildFpgaRoutes(ModuleMap&, IdList& mlist, JsonReflectList<jRoutes>&) override {
        events.push_back("BuildFpgaRoutes " + Join(mlist));
        return 0;
    }
    void WriteBackModules(IdList& mlist, ModuleMap& modules, JsonReflectList<jModule>& list) override {
        events.push_back("WriteBackModules " + Join(mlist));
        ITopo::WriteBackModules(mlist, modules, list);
    }

private:
    int resortDepth = 0;
};

// A document whose first topology holds the records of `graph`, in order.
TopoDocument DocumentOf(const Graph& graph, int version = 3) {
    TopoDocument document;
    document.contents.version = version;
    auto topo = std::make_shared<jTopo>();
    topo->id = "first";
    topo->list_module.getVec() = graph.records;
    document.contents.list_topo.getVec().push_back(topo);
    return document;
}

jTopo& FirstTopo(TopoDocument& document) { return *document.contents.list_topo.getVec().front(); }

void SetTypes(Graph& graph, const std::map<std::string, int>& types) {
    for (const auto& entry : types) graph[entry.first].type = entry.second;
}

// S feeds a loop A <-> B; the dummy step puts D between S and A. Pass 2 must
// see D, find the loop again after the marks were reset, and the write-back
// must bring D into the document.
TEST(AnalyseTopos, RunsTheStepsInTheirFixedOrder) {
    ScopedWorkDir dir;
    PipelineProbe probe;
    Graph graph = MakeGraph("S>A A>B B>A.1 E>X");
    SetTypes(graph, {{"S", 1}, {"E", 5}});
    graph["A"].dsp_index = 1;  // collection puts every module on DSP 0
    probe.onAddDummies = [](ModuleMap& modules) {
        auto dummy = MakeModule("D", kLinkInputModule);
        graphfixture::EnsurePorts(*dummy, 1, 1);
        graphfixture::Connect(*dummy, 0, "A", 0);
        modules.at("S")->list_port_tx.getVec()[0]->list_next_port.getVec()[0]->m_id = "D";
        modules["D"] = dummy;
    };
    TopoDocument document = DocumentOf(graph);

    EXPECT_EQ(probe.AnalyseTopos(document), 0);

    const std::vector<std::string> expected = {
        "log Topo version 3.\n",
        "MarkStandalone 5",
        "AddAecDummies 5",
        "CollectModules start=[S] aec=[E]",
        "DetectLoops [S]",
        "log Detected a loop in module input A#1.\n",
        "log resort module...\n",
        "ResortModules [S] -> [S,A,B]",
        "log alloc resource...\n",
        "AllocResource [S,A,B]",
        "log add dummy...\n",
        "AddDummyModules [S,A,B]",
        "DetectLoops [S]",
        "log Detected a loop in module input A#1.\n",
        "ResortModules [S] -> [S,D,A,B]",
        "PlaceAecChains aec=[E] [S,D,A,B]",
        "ClassifyInterfaces [S,D,A,B]",
        "AssignBuffers [S,D,A,B]",
        "BuildFpgaRoutes [S,D,A,B]",
        "WriteBackModules [S,D,A,B]",
    };
    EXPECT_EQ(probe.events, expected);
    EXPECT_EQ(probe.bufferCountsSeen, 12u);
    EXPECT_EQ(graph["A"].dsp_index, 0);
    EXPECT_EQ(graph.Input("A", 1).loop_checked, 1) << "the marks of pass 2 stay in the document";
    EXPECT_EQ(ModuleIds(FirstTopo(document).list_module), (std::vector<std::string>{"S", "D", "A", "B"}));

    // The sets of pass 2 are kept for the walks below the AEC sources: with
    // them a walk from B finds B upstream of A at once and marks A#1 again;
    // without them it would go on to A and mark B#0.
    graph.Input("A", 1).loop_checked = 0;
    probe.events.clear();
    probe.DetectLoops(probe.collected, IdList{"B"});
    EXPECT_EQ(probe.events, (std::vector<std::string>{"DetectLoops [B]", "log Detected a loop in module input A#1.\n"}));
}

// The dummy step of the pipeline takes the targets that the first pass's
// walks resolved, where they still hold: what a connection names now decides.
// The allocation here places by a table and may rewire, as a variant's might.
class PlacedByTable : public ITopo {
public:
    std::map<std::string, int> dsps;
    std::function<void(ModuleMap&)> rewire;
    uint16_t AllocResource(ModuleMap& modules, IdList&) override {
        for (const auto& entry : dsps) modules.at(entry.first)->dsp_index = entry.second;
        if (rewire) rewire(modules);
        return 0;
    }
};

struct DummyRouteCase {
    const char* what;
    const char* edges;
    std::function<void(Graph&)> addLinks;  // connections that MakeGraph cannot give
    std::map<std::string, int> dsps;
    std::function<void(ModuleMap&)> rewire;
    const char* module;  // whose first connection is checked
    const char* target;  // what it leads to after the dummy step
};

TEST(AnalyseTopos, TheDummyStepRoutesEachConnectionByWhatItNamesNow) {
    const DummyRouteCase cases[] = {
        // Z's connection named no module when the walks met it; A's crossing
        // makes dummy_output0 before Z is routed, so Z, on DSP 1, now crosses
        // into DSP 0 through a pair of its own.
        {"a dummy made after the walks met its id", "S>A S>Z A>B",
         [](Graph& graph) { graphfixture::Connect(graph["Z"], 0, "dummy_output0", 0); }, {{"B", 1}, {"Z", 1}},
         nullptr, "Z", "dummy_output1"},
        // A's connection led to B, on A's DSP, when the walks met it; renamed
        // to C, on DSP 1, it crosses.
        {"a connection renamed after the walks", "S>A A>B S>C", nullptr, {{"C", 1}},
         [](ModuleMap& modules) {
             modules.at("A")->list_port_tx.getVec().at(0)->list_next_port.getVec().at(0)->m_id = "C";
         },
         "A", "dummy_output0"},
    };
    for (const DummyRouteCase& given : cases) {
        SCOPED_TRACE(given.what);
        ScopedWorkDir dir;
        PlacedByTable topo;
        topo.SetCallback(RecordMessage);
        Graph graph = MakeGraph(given.edges);
        SetTypes(graph, {{"S", 1}});
        if (given.addLinks) given.addLinks(graph);
        topo.dsps = given.dsps;
        topo.rewire = given.rewire;
        TopoDocument document = DocumentOf(graph);

        EXPECT_EQ(topo.AnalyseTopos(document), 0);

        const auto& output = *graph[given.module].list_port_tx.getVec().at(0);
        ASSERT_EQ(output.list_next_port.getVec().size(), 1u);
        EXPECT_EQ(output.list_next_port.getVec()[0]->m_id, given.target);
    }
}

TEST(AnalyseTopos, EmptyTopologyListChangesNothing) {
    ScopedWorkDir dir;
    PipelineProbe probe;
    TopoDocument document;
    document.contents.version = 7;
    const std::string before = document.toString();
    EXPECT_EQ(probe.AnalyseTopos(document), 0);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"log Topo version 7.\n"}));
    EXPECT_EQ(document.toString(), before);
}

TEST(AnalyseTopos, OnlyTheFirstTopologyIsAnalysed) {
    ScopedWorkDir dir;
    PipelineProbe probe;
    Graph first = MakeGraph("S>A");
    first["S"].type = kAnalogInputModule;
    TopoDocument document = DocumentOf(first);
    // The second topology would lose its unreached module if it were analysed.
    Graph second = MakeGraph("S>A Q>R");
    second["S"].type = kAnalogInputModule;
    auto other = std::make_shared<jTopo>();
    other->id = "second";
    other->buffer_num.getVec() = {4, 5};
    other->list_module.getVec() = second.records;
    document.contents.list_topo.getVec().push_back(other);
    const std::string otherBefore = other->toString();

    probe.AnalyseTopos(document);

    EXPECT_EQ(other->toString(), otherBefore);
    EXPECT_EQ(FirstTopo(document).buffer_num.getVec().size(), 12u);
}

struct BufferCase {
    const char* name;
    std::vector<int> given;
    std::vector<int> expected;
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class BufferCountsTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(BufferCountsTest, AreResizedToTwelve) {
    ScopedWorkDir dir;
    PipelineProbe probe;
    TopoDocument document = DocumentOf(MakeGraph("A>B"));
    FirstTopo(document).buffer_num.getVec() = GetParam().given;
    probe.AnalyseTopos(document);
    EXPECT_EQ(FirstTopo(document).buffer_num.getVec(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, BufferCountsTest,
    ::testing::Values(BufferCase{"Empty", {}, std::vector<int>(12, 0)},
                      BufferCase{"Three", {7, 8, 9}, {7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      BufferCase{"Fifteen",
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

// Document-level outcomes of the pipeline, each on a small graph.
struct DocumentCase {
    const char* name;
    const char* edges;
    std::map<std::string, int> types;
    std::vector<std::string> expectedModules;  // list_module afterwards
    IdList expectedStarts;
    IdList expectedAec;
};

void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name << " {" << c.edges << "}"; }

class DocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentTest, ModuleListAfterTheAnalysis) {
    const DocumentCase& c = GetParam();
    ScopedWorkDir dir;
    PipelineProbe probe;
    Graph graph = MakeGraph(c.edges);
    SetTypes(graph, c.types);
    TopoDocument document = DocumentOf(graph);
    probe.AnalyseTopos(document);
    EXPECT_EQ(ModuleIds(FirstTopo(document).list_module), c.expectedModules);
    EXPECT_EQ(probe.collectedStarts, c.expectedStarts);
    EXPECT_EQ(probe.collectedAec, c.expectedAec);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, DocumentTest,
    ::testing::Values(
        // Listed back to front; the analysis writes them in processing order.
        DocumentCase{"ProcessingOrder", "C>D B>C S>B", {{"S", kNetworkInputModule}}, {"S", "B", "C", "D"}, Ids({"S"}),
                     {}},
        DocumentCase{"UnreachedModuleRemoved", "S>A Q>R", {{"S", kAnalogInputModule}}, {"S", "A"}, Ids({"S"}), {}},
        // A source whose outputs are all unconnected starts nothing.
        DocumentCase{"OtherTypesStartNothing", "Q>A S>A.1 A>B", {{"Q", 8}, {"S", kGeneratorModule}}, {"S", "A", "B"},
                     Ids({"S"}), {}},
        DocumentCase{"AecModuleIsNoStart", "E>X S>A", {{"E", kAecSourceModule}, {"S", kPlayerModule}}, {"S", "A"},
                     Ids({"S"}), Ids({"E"})},
        DocumentCase{"NoStartModuleEmptiesTheList", "A>B", {{"A", 8}}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// CollectModules on its own: which types start an ordering walk.
struct CollectCase {
    int type;
    bool connected;
    bool start;
    bool aec;
};

void PrintTo(const CollectCase& c, std::ostream* out) {
    *out << "type " << c.type << (c.connected ? " connected" : " unconnected");
}

class CollectTest : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectTest, SortsSourcesIntoTheStartLists) {
    const CollectCase& c = GetParam();
    ScopedWorkDir dir;
    ITopo topo;
    Graph graph = MakeGraph(c.connected ? "M>N" : "");
    if (!c.connected) {
        graph.records.push_back(MakeModule("M"));
        graphfixture::EnsurePorts(*graph.records.back(), 0, 2);  // outputs, none connected
    }
    graph.records.front()->type = c.type;
    graph.records.front()->dsp_index = 2;
    JsonReflectList<jModule> list;
    list.getVec() = graph.records;
    ModuleMap modules;
    IdList start;
    IdList aec;
    topo.CollectModules(list, modules, start, aec);
    EXPECT_EQ(start, c.start ? Ids({"M"}) : IdList{});
    EXPECT_EQ(aec, c.aec ? Ids({"M"}) : IdList{});
    EXPECT_EQ(modules.size(), graph.records.size());
    EXPECT_EQ(graph.records.front()->dsp_index, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, CollectTest,
    ::testing::Values(CollectCase{1, true, true, false}, CollectCase{2, true, true, false},
                      CollectCase{3, true, true, false}, CollectCase{4, true, true, false},
                      CollectCase{7, true, true, false}, CollectCase{46, true, true, false},
                      CollectCase{5, true, false, true}, CollectCase{6, true, false, false},
                      CollectCase{16, true, false, false}, CollectCase{0, true, false, false},
                      CollectCase{1, false, false, false}, CollectCase{5, false, false, false}),
    [](const auto& info) {
        return "Type" + std::to_string(info.param.type) + (info.param.connected ? "Connected" : "Unconnected");
    });

TEST(CollectModules, RepeatedIdKeepsTheFirstRecordInTheMap) {
    ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
    ITopo topo;
    topo.SetCallback(testsupport::MessageRecorder::Callback);
    auto first = MakeModule("A", kAnalogInputModule);
    auto second = MakeModule("A", kAnalogInputModule);
    graphfixture::Connect(*first, 0, "B", 0);
    graphfixture::Connect(*second, 0, "B", 0);
    second->dsp_index = 1;
    JsonReflectList<jModule> list;
    list.getVec() = {first, second};
    ModuleMap modules;
    IdList start;
    IdList aec;
    topo.CollectModules(list, modules, start, aec);
    EXPECT_EQ(modules.at("A"), first);
    EXPECT_EQ(start, Ids({"A", "A"})) << "each record of a start type is collected";
    EXPECT_EQ(second->dsp_index, 0);
    EXPECT_EQ(recorder.Texts(0, 2),
              std::vector<std::string>{"module A: id repeated in the document, skipped by CollectModules.\n"});
}

// WriteBackModules on its own. Records are named "id" or "id/tag" when two
// share an id; `mapOnly` are records that only the module map holds.
struct WriteBackCase {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::string> mapOnly;
    IdList mlist;
    std::vector<std::string> expected;
};

void PrintTo(const WriteBackCase& c, std::ostream* out) { *out << c.name; }

std::shared_ptr<jModule> NamedRecord(const std::string& name) {
    const size_t slash = name.find('/');
    auto module = MakeModule(name.substr(0, slash));
    if (slash != std::string::npos) module->token = name.substr(slash + 1);
    return module;
}

std::string NameOf(const jModule& module) { return module.token.empty() ? module.id : module.id + "/" + module.token; }

class WriteBackTest : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBackTest, PutsTheListInProcessingOrder) {
    const WriteBackCase& c = GetParam();
    ScopedWorkDir dir;
    ITopo topo;
    JsonReflectList<jModule> list;
    ModuleMap modules;
    for (const auto& name : c.records) {
        list.getVec().push_back(NamedRecord(name));
        modules.emplace(list.getVec().back()->id, list.getVec().back());
    }
    for (const auto& name : c.mapOnly) modules[name] = NamedRecord(name);
    IdList mlist = c.mlist;

    topo.WriteBackModules(mlist, modules, list);

    std::vector<std::string> names;
    for (const auto& module : list.getVec()) names.push_back(NameOf(*module));
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(mlist, c.mlist);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, WriteBackTest,
    ::testing::Values(
        WriteBackCase{"Reorders", {"A", "B", "C"}, {}, Ids({"C", "A", "B"}), {"C", "A", "B"}},
        WriteBackCase{"DropsUnordered", {"A", "X", "B"}, {}, Ids({"B", "A"}), {"B", "A"}},
        WriteBackCase{"AppendsMapOnlyRecords", {"A", "B"}, {"D"}, Ids({"A", "D", "B"}), {"A", "D", "B"}},
        WriteBackCase{"EmptyOrderEmptiesTheList", {"A", "B"}, {}, IdList{}, {}},
        // Both records of a repeated id stay; the first moves to the id's place.
        WriteBackCase{"RepeatedRecordId", {"A/1", "S", "A/2"}, {}, Ids({"S", "A"}), {"S", "A/1", "A/2"}},
        // mlist longer than the list (an AEC chain module also downstream of
        // a start): positions stop at the last record, and the earlier
        // position of the repeated id gives its record up again.
        WriteBackCase{"RepeatedOrderIdAtTheEnd", {"A", "B", "C"}, {}, Ids({"A", "C", "B", "C"}), {"A", "C", "B"}},
        WriteBackCase{"RepeatedOrderIdMovesItsRecordLater", {"A", "B", "C"}, {}, Ids({"C", "A", "C", "B"}),
                      {"B", "A", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
