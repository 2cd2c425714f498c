// The seeded topology generator: the same texts for the same options, a
// sound graph of exactly the asked size, and documents that every product
// row compiles without an error.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entry/Entry.h"
#include "entry/ProductTable.h"
#include "support/TestSupport.h"
#include "testkit/Products.h"
#include "testkit/TopologyGenerator.h"

namespace {

using JsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The returned tree owns every node. The cJSON pointers that the helpers below hand out point into
// it, so keep the JsonTree in a named variable while they are in use. Malformed text gives a null
// tree.
JsonTree Parse(const std::string& text) { return JsonTree(cJSON_Parse(text.c_str()), &cJSON_Delete); }

// Looks only at the first topology. The cJSON getters pass a null on, so a missing step on the way
// gives a null list, which counts as size 0 and loops zero times.
const cJSON* ModuleList(const cJSON* document) {
    const cJSON* contents = cJSON_GetObjectItemCaseSensitive(document, "contents");
    const cJSON* topologies = cJSON_GetObjectItemCaseSensitive(contents, "list_topo");
    return cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(topologies, 0), "list_module");
}

// A missing or non-numeric member reads as -1. No array has that size and no input has that index,
// so an absent rx_num, tx_num or connection id fails the checks instead of passing as 0.
int IntOf(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsNumber(item) ? item->valueint : -1;
}

// A missing or non-string member reads as an empty string, so two modules without an id collide as
// duplicates.
std::string StringOf(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : "";
}

TEST(TopologyGenerator, SameOptionsGiveTheSameTextsAndTheSeedChangesThem) {
    topogen::Options options;
    options.seed = 7;
    options.modules = 500;
    const topogen::Generated first = topogen::Generate(options);
    const topogen::Generated again = topogen::Generate(options);
    EXPECT_EQ(first.topology, again.topology);
    EXPECT_EQ(first.resource, again.resource);
    options.seed = 8;
    // Only the topology has to differ between seeds; nothing is expected of the resource text.
    EXPECT_NE(topogen::Generate(options).topology, first.topology);
}

// Every module id once, every connection into an existing input of an
// existing module, one feeder per input, port counts as the lists hold, and
// every module type in the catalogue.
TEST(TopologyGenerator, WritesASoundGraphOfTheAskedSize) {
    // The smallest sizes leave little or no room for the loops and AEC cycles requested below, yet
    // the module count must still match exactly.
    for (int size : {1, 2, 3, 4, 5, 23, 124, 1000}) {
        for (int productType : {14, 20, 24, 26}) {
            topogen::Options options;
            options.modules = size;
            options.productType = productType;
            options.aecCycles = true;
            options.loops = 4;
            const topogen::Generated generated = topogen::Generate(options);
            const JsonTree topology = Parse(generated.topology);
            const JsonTree resource = Parse(generated.resource);
            ASSERT_TRUE(topology && resource) << size << " " << productType;
            const cJSON* list = ModuleList(topology.get());
            ASSERT_EQ(cJSON_GetArraySize(list), size) << productType;

            std::set<int> catalogued;
            const cJSON* entry = nullptr;
            cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(resource.get(), "modules")) {
                catalogued.insert(IntOf(entry, "module_type"));
            }
            // Module id to its rx_num. It is filled in a pass of its own because a connection may
            // name a module that comes later in the list.
            std::map<std::string, int> inputs;
            const cJSON* module = nullptr;
            cJSON_ArrayForEach(module, list) {
                // emplace reports false when the id is already there, which is how a duplicate id
                // shows.
                EXPECT_TRUE(inputs.emplace(StringOf(module, "id"), IntOf(module, "rx_num")).second);
                EXPECT_TRUE(catalogued.count(IntOf(module, "type"))) << IntOf(module, "type");
                EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(module, "list_port_rx")),
                          IntOf(module, "rx_num"));
                EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(module, "list_port_tx")),
                          IntOf(module, "tx_num"));
            }
            // The (module id, input) pairs that already have a feeder. A second connection to
            // input 0 of the same module fails to insert, while one to its input 1 is still
            // accepted.
            std::set<std::pair<std::string, int>> fed;
            cJSON_ArrayForEach(module, list) {
                const cJSON* port = nullptr;
                cJSON_ArrayForEach(port, cJSON_GetObjectItemCaseSensitive(module, "list_port_tx")) {
                    const cJSON* next = nullptr;
                    cJSON_ArrayForEach(next, cJSON_GetObjectItemCaseSensitive(port, "list_next_port")) {
                        const std::string target = StringOf(next, "m_id");
                        const int input = IntOf(next, "id");
                        // This has to stop the test: inputs[target] below would otherwise insert
                        // an unknown id with a count of 0.
                        ASSERT_TRUE(inputs.count(target)) << target;
                        EXPECT_GE(input, 0);
                        // Inputs count from 0, so a module with rx_num 2 takes connections on 0
                        // and 1 only.
                        EXPECT_LT(input, inputs[target]) << target;
                        EXPECT_TRUE(fed.emplace(target, input).second) << target << "#" << input;
                    }
                }
            }
        }
    }
}

using testkit::Product;

// The folder is declared first, so it is entered before the test body writes its relative paths
// and is removed after the recorder has gone. The recorder registers itself as the current one on
// construction, so Callback finds it without being passed an object.
class GeneratedCompile : public ::testing::TestWithParam<Product> {
protected:
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
};

// GoogleTest needs names that are unique and made of letters and digits: type 14 with subtype 0
// becomes Type14Subtype0.
std::string RowName(const ::testing::TestParamInfo<Product>& info) {
    return "Type" + std::to_string(info.param.type) + "Subtype" + std::to_string(info.param.subtype);
}

// Loops are cut, cycles below AEC sources too, and connections cross DSPs
// wherever the row has DSPs to fill.
TEST_P(GeneratedCompile, CompilesWithoutErrorWithLoopsAndLinks) {
    const Product row = GetParam();
    const ProductChoice product = SelectProduct(row.type, row.subtype);
    topogen::Options options;
    options.seed = 3;
    options.modules = 150;
    options.productType = row.type;
    options.subtype = row.subtype;
    // Loops and AEC cycles are requests. The expectations after the compile go by generated.loops
    // and generated.aecCycles, since a product family may not allow them.
    options.loops = 3;
    options.aecChains = 2;
    options.aecCycles = true;
    const topogen::Generated generated = topogen::Generate(options);
    testsupport::WriteFile("topology.json", generated.topology);
    testsupport::WriteFile("resource.json", generated.resource);

    ASSERT_EQ(RunMervane(row.type, row.subtype, testsupport::MessageRecorder::Callback, "topology.json",
                         "resource.json", "out.json"),
              0);
    for (const auto& m : recorder.messages) EXPECT_NE(m.level, 1) << m.code << " " << m.text;

    // The loops the family allows are cut, the cycles below AEC sources too.
    EXPECT_EQ(recorder.Texts(0, 0).empty(), generated.loops == 0 && !generated.aecCycles) << "loops cut";
    // Contains compares whole texts, so the trailing newline is part of the match. The equality
    // also demands that the message is absent when no AEC cycle was generated.
    EXPECT_EQ(recorder.Contains("Detected a loop in module input aecpre0#1.\n"), generated.aecCycles);

    const JsonTree analysed = Parse(testsupport::ReadFile("out.json"));
    ASSERT_TRUE(analysed);
    bool linked = false;
    const cJSON* module = nullptr;
    cJSON_ArrayForEach(module, ModuleList(analysed.get())) {
        // rfind from position 0 matches only at the start of the id, so this is a prefix test.
        if (StringOf(module, "id").rfind("dummy_output", 0) == 0) linked = true;
    }
    // Eskel moves its AEC module through four fixed dummies of its own instead.
    EXPECT_EQ(linked, product.settings.dspNum >= 2 && product.analyser != AnalyserClass::Eskel);
}

// Each product row becomes a test of its own with a fresh fixture, so a failure names its row and
// a new row in AllProducts is covered without a change here.
INSTANTIATE_TEST_SUITE_P(ProductRows, GeneratedCompile, ::testing::ValuesIn(testkit::AllProducts()), RowName);

}  // namespace
