// Every product type of the table, with each subtype that changes its
// settings, compiles the bundled example of its family end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "entry/Entry.h"
#include "entry/ProductTable.h"
#include "flowchart/FlowchartImage.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;

struct ProductCase {
    int type;
    int subtype;
    const char* example;  // folder under examples/
};

// gtest finds this function by argument-dependent lookup and prints the case with it when a test
// fails; without it the parameter would show as raw bytes.
void PrintTo(const ProductCase& c, std::ostream* out) {
    *out << "type " << c.type << " subtype " << c.subtype << " on " << c.example;
}

// gtest needs names that are unique and made of letters, digits and underscores: type 19 with
// subtype 1 gives Type19Subtype1. The example folder could not go in as it is, because of its
// hyphens.
std::string CaseName(const ::testing::TestParamInfo<ProductCase>& info) {
    return "Type" + std::to_string(info.param.type) + "Subtype" + std::to_string(info.param.subtype);
}

// Each type and subtype pair may stand here only once, since the pair alone makes the test name.
const std::vector<ProductCase> kProducts = {
    {14, 0, "base-two-dsp"}, {21, 0, "base-two-dsp"}, {22, 0, "base-two-dsp"}, {19, 0, "corvel-nodsp"},
    {19, 1, "corvel"},       {20, 0, "eskel"},        {23, 0, "brask"},        {23, 1, "brask"},
    {24, 0, "dunmer"},       {24, 1, "dunmer"},       {26, 0, "halvern"},      {27, 0, "falun"},
    {50, 0, "falun"},        {50, 2, "falun"},        {50, 3, "falun"},        {51, 0, "falun-gest"},
    {52, 0, "falun"},        {53, 0, "falun"},        {54, 0, "falun-gest"},
};

std::filesystem::path ExampleDir(const char* example) { return testsupport::SourceDir() / "examples" / example; }

class AllProductsTest : public ::testing::TestWithParam<ProductCase> {
protected:
    // gtest builds a new fixture for each parameter, so each product gets its own work directory
    // object and recorder.
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
};

TEST_P(AllProductsTest, CompilesItsExampleWithoutError) {
    const ProductCase& c = GetParam();
    const std::filesystem::path example = ExampleDir(c.example);
    // Stops the case here and prints the path, so that a missing example is not taken for a failed
    // compile.
    ASSERT_TRUE(std::filesystem::exists(example / "topology.json")) << example;
    const std::string topology = (example / "topology.json").string();
    const std::string resource = (example / "dsp_resource.json").string();

    ASSERT_EQ(RunMervane(c.type, c.subtype, testsupport::MessageRecorder::Callback, topology.c_str(),
                         resource.c_str(), "out.json"),
              0);

    // The run is expected to log one text with " modules num " per simulated DSP, so their count
    // must match the product's dspNum; for a product without DSPs that means none.
    int simulatedDsps = 0;
    for (const auto& m : recorder.messages) {
        EXPECT_NE(m.level, 1) << m.code << " " << m.text;
        if (m.text.find(" modules num ") != std::string::npos) ++simulatedDsps;
    }
    EXPECT_EQ(simulatedDsps, SelectProduct(c.type, c.subtype).settings.dspNum);

    TopoDocument analysed;
    EXPECT_TRUE(analysed.fromString(ReadFile("out.json")));
    // Must be an ASSERT: front() below is undefined on an empty list.
    ASSERT_FALSE(analysed.contents.list_topo.getVec().empty());
    const size_t modules = analysed.contents.list_topo.getVec().front()->list_module.getVec().size();

    const std::string image = ReadFile("flowchart.db");
    // The pointer goes into `image`, which must stay alive and unchanged until the records are
    // counted.
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    ASSERT_TRUE(flowchart::VerifyImage(bytes, image.size()));
    flowchart::ImageHeader header;
    ASSERT_TRUE(flowchart::DecodeHeader(bytes, image.size(), header));
    EXPECT_EQ(header.version, flowchart::kImageVersion);
    // Three counts must agree: the records walked, the count in the header and the modules of the
    // first topology in out.json. The check against zero keeps three empty results from passing.
    size_t records = 0;
    EXPECT_TRUE(flowchart::ForEachRecord(bytes, image.size(), [&](const flowchart::ModuleRecord&) { ++records; }));
    EXPECT_EQ(records, header.moduleCount);
    EXPECT_EQ(records, modules);
    EXPECT_GT(records, 0u);
}

INSTANTIATE_TEST_SUITE_P(Examples, AllProductsTest, ::testing::ValuesIn(kProducts), CaseName);

// The product file of each family example names a product of that family.
TEST(ExampleProductFiles, NameTheFamilyOfTheirFolder) {
    const std::vector<std::pair<const char*, AnalyserClass>> families = {
        {"brask", AnalyserClass::Brask},   {"dunmer", AnalyserClass::Dunmer},
        {"eskel", AnalyserClass::Eskel},   {"corvel", AnalyserClass::Corvel},
        {"corvel-nodsp", AnalyserClass::Corvel}, {"falun", AnalyserClass::Falun},
        {"falun-gest", AnalyserClass::FalunGest}, {"halvern", AnalyserClass::Halvern},
    };
    for (const auto& [folder, analyser] : families) {
        std::istringstream line(ReadFile(ExampleDir(folder) / "product"));
        int type = -1;
        int subtype = -1;
        ASSERT_TRUE(line >> type >> subtype) << folder;
        EXPECT_EQ(SelectProduct(type, subtype).analyser, analyser) << folder << ": " << type << " " << subtype;
    }
    // Both corvel folders share one analyser class, so the loop above cannot tell them apart;
    // their product files must differ in the DSP count, 2 against 0.
    std::istringstream corvel(ReadFile(ExampleDir("corvel") / "product"));
    std::istringstream corvelNoDsp(ReadFile(ExampleDir("corvel-nodsp") / "product"));
    int type = 0;
    int subtype = 0;
    corvel >> type >> subtype;
    EXPECT_EQ(SelectProduct(type, subtype).settings.dspNum, 2);
    corvelNoDsp >> type >> subtype;
    EXPECT_EQ(SelectProduct(type, subtype).settings.dspNum, 0);
}

}  // namespace
