// Every row of the product table compiles the bundled example of its family
// end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "entry/Entry.h"
#include "entry/ProductTable.h"
#include "flowchart/FlowchartImage.h"
#include "support/TestSupport.h"
#include "testkit/Products.h"

namespace {

using testsupport::ReadFile;

using testkit::Product;

// The name is built from the two numbers alone, for example Type50Subtype2, because gtest accepts
// only letters, digits and underscores here and needs each name to be unique. Two rows with the
// same type and subtype would clash.
std::string CaseName(const ::testing::TestParamInfo<Product>& info) {
    return "Type" + std::to_string(info.param.type) + "Subtype" + std::to_string(info.param.subtype);
}

std::filesystem::path ExampleDir(const std::string& example) { return testsupport::SourceDir() / "examples" / example; }

// The product that the bundled example's product file names.
bool ReadExampleProduct(const std::string& example, Product& product) {
    std::istringstream line(ReadFile(ExampleDir(example) / "product"));
    // The file holds two whitespace-separated integers, type first. When either can't be read the
    // result is false and the product may be half filled, so callers use it only after a true
    // result.
    return static_cast<bool>(line >> product.type >> product.subtype);
}

// The bundled example of a product's family: one made for the product itself,
// else one of its analyser class with as many DSPs, else one of its class.
std::string ExampleFor(const Product& product) {
    // Candidates are compared by analyser class, not by type number, so a product without an
    // example of its own borrows one from a relative. An empty result means that no example has
    // the class.
    const ProductChoice wanted = SelectProduct(product.type, product.subtype);
    std::string best;
    int bestFit = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::SourceDir() / "examples")) {
        Product named{};
        const std::string example = entry.path().filename().string();
        // Entries without a readable product file are passed over, so other files and folders may
        // sit beside the examples.
        if (!std::filesystem::exists(entry.path() / "product") || !ReadExampleProduct(example, named)) continue;
        const ProductChoice choice = SelectProduct(named.type, named.subtype);
        if (choice.analyser != wanted.analyser) continue;
        const bool same = named.type == product.type && named.subtype == product.subtype;
        // With a two-DSP example and one without DSPs in the same class, a two-DSP product that
        // neither names scores 2 for the first and 1 for the second.
        const int fit = same ? 3 : choice.settings.dspNum == wanted.settings.dspNum ? 2 : 1;
        // Directory iteration has no defined order, so equal fits go to the alphabetically smaller
        // name. That keeps the choice the same on every machine.
        if (fit > bestFit || (fit == bestFit && example < best)) {
            best = example;
            bestFit = fit;
        }
    }
    return best;
}

class AllProductsTest : public ::testing::TestWithParam<Product> {
protected:
    // The compile writes out.json and flowchart.db under relative names, so each case gets its own
    // working directory.
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
};

TEST_P(AllProductsTest, CompilesItsExampleWithoutError) {
    const Product& c = GetParam();
    const std::string name = ExampleFor(c);
    ASSERT_FALSE(name.empty()) << "no example of the class of product " << c.type << "/" << c.subtype;
    const std::filesystem::path example = ExampleDir(name);
    ASSERT_TRUE(std::filesystem::exists(example / "topology.json")) << example;
    const std::string topology = (example / "topology.json").string();
    const std::string resource = (example / "dsp_resource.json").string();

    // The product under test is passed, not the one in the example's product file. A borrowed
    // example is therefore compiled with this row's settings.
    ASSERT_EQ(RunMervane(c.type, c.subtype, testsupport::MessageRecorder::Callback, topology.c_str(),
                         resource.c_str(), "out.json"),
              0);

    // One text with this marker is expected per DSP, so a product without DSPs must produce none.
    int simulatedDsps = 0;
    for (const auto& m : recorder.messages) {
        EXPECT_NE(m.level, 1) << m.code << " " << m.text;
        if (m.text.find(" modules num ") != std::string::npos) ++simulatedDsps;
    }
    EXPECT_EQ(simulatedDsps, SelectProduct(c.type, c.subtype).settings.dspNum);

    TopoDocument analysed;
    EXPECT_TRUE(analysed.fromString(ReadFile("out.json")));
    ASSERT_FALSE(analysed.contents.list_topo.getVec().empty());
    // Modules are counted in the analysed output, not in the input topology, because the analysis
    // can change the module list.
    const size_t modules = analysed.contents.list_topo.getVec().front()->list_module.getVec().size();

    const std::string image = ReadFile("flowchart.db");
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    // The image must verify before its header and records are read, hence the assertion that ends
    // the test.
    ASSERT_TRUE(flowchart::VerifyImage(bytes, image.size()));
    flowchart::ImageHeader header;
    ASSERT_TRUE(flowchart::DecodeHeader(bytes, image.size(), header));
    EXPECT_EQ(header.version, flowchart::kImageVersion);
    size_t records = 0;
    EXPECT_TRUE(flowchart::ForEachRecord(bytes, image.size(), [&](const flowchart::ModuleRecord&) { ++records; }));
    EXPECT_EQ(records, header.moduleCount);
    EXPECT_EQ(records, modules);
    // Without this, an empty image and an empty module list would agree at zero and pass.
    EXPECT_GT(records, 0u);
}

INSTANTIATE_TEST_SUITE_P(Examples, AllProductsTest, ::testing::ValuesIn(testkit::AllProducts()), CaseName);

// Subtype 1 of type 50 is no row of its own: the whole call runs as for
// subtype 0, the type's else row, to the byte.
TEST(ElseRow, Type50Subtype1CompilesAsSubtype0) {
    const std::filesystem::path example = ExampleDir("falun");
    const std::string topology = (example / "topology.json").string();
    const std::string resource = (example / "dsp_resource.json").string();
    struct Call {
        std::vector<std::string> texts;
        std::string output;
        std::string image;
    };
    // Each run has its own directory and recorder, so the second can't pick up files or messages
    // of the first. The files are read into the result before the directory object is destroyed.
    auto run = [&](int subtype) {
        testsupport::ScopedWorkDir dir;
        testsupport::MessageRecorder recorder;
        EXPECT_EQ(RunMervane(50, subtype, testsupport::MessageRecorder::Callback, topology.c_str(), resource.c_str(),
                             "out.json"),
                  0);
        return Call{recorder.Texts(), ReadFile("out.json"), ReadFile("flowchart.db")};
    };
    const Call zero = run(0);
    const Call one = run(1);
    EXPECT_EQ(one.texts, zero.texts);
    EXPECT_EQ(one.output, zero.output);
    EXPECT_EQ(one.image, zero.image);
    // Two missing images would also compare equal, so one must have content.
    ASSERT_FALSE(zero.image.empty());
    // One DSP walked, where the rows listing subtypes 2 and 3 walk two.
    const auto walked = std::count_if(zero.texts.begin(), zero.texts.end(), [](const std::string& text) {
        return text.find(" modules num ") != std::string::npos;
    });
    EXPECT_EQ(walked, 1);
}

// The product file of each family example names a product of that family.
TEST(ExampleProductFiles, NameTheFamilyOfTheirFolder) {
    const std::vector<std::pair<const char*, AnalyserClass>> families = {
        {"brask", AnalyserClass::Brask},   {"dunmer", AnalyserClass::Dunmer},
        {"eskel", AnalyserClass::Eskel},   {"corvel", AnalyserClass::Corvel},
        {"corvel-nodsp", AnalyserClass::Corvel}, {"falun", AnalyserClass::Falun},
        {"falun-gest", AnalyserClass::FalunGest}, {"halvern", AnalyserClass::Halvern},
    };
    for (const auto& [folder, analyser] : families) {
        Product named{};
        ASSERT_TRUE(ReadExampleProduct(folder, named)) << folder;
        EXPECT_EQ(SelectProduct(named.type, named.subtype).analyser, analyser)
            << folder << ": " << named.type << " " << named.subtype;
    }
    // Both examples share one class, so ExampleFor can tell them apart only by exact product or
    // DSP count. With equal counts, the tie would go to "corvel" by name.
    Product corvel{};
    Product corvelNoDsp{};
    ASSERT_TRUE(ReadExampleProduct("corvel", corvel) && ReadExampleProduct("corvel-nodsp", corvelNoDsp));
    EXPECT_EQ(SelectProduct(corvel.type, corvel.subtype).settings.dspNum, 2);
    EXPECT_EQ(SelectProduct(corvelNoDsp.type, corvelNoDsp.subtype).settings.dspNum, 0);
}

}  // namespace
