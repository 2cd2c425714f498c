// The bundled example that runs every step of the base analyser: two DSPs
// with links between them, an AEC reference module with its chain, players
// and recorders. One whole call is compared byte for byte with the checked-in
// result: the analysed document, flowchart.db and the messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "entry/Entry.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;

std::filesystem::path ExampleDir() { return testsupport::SourceDir() / "examples" / "base-full"; }
std::filesystem::path ExpectedDir() { return testsupport::SourceDir() / "tests" / "data" / "base-full"; }

// One line per message, "level code text" with the text escaped to stay on
// one line, as the test hosts print them.
std::string MessageLines(const testsupport::MessageRecorder& recorder) {
    std::ostringstream out;
    for (const auto& m : recorder.messages) {
        out << m.level << ' ' << m.code << ' ';
        for (unsigned char c : m.text) {
            switch (c) {
                case '\\': out << "\\\\"; break;
                case '\n': out << "\\n"; break;
                case '\r': out << "\\r"; break;
                case '\t': out << "\\t"; break;
                default: out << c;
            }
        }
        out << '\n';
    }
    return out.str();
}

TEST(BaseFullExample, CompilesToTheCheckedInResult) {
    int productType = 0;
    int subtype = -1;
    std::ifstream product(ExampleDir() / "product");
    ASSERT_TRUE(product >> productType >> subtype) << "examples/base-full/product holds TYPE SUBTYPE";

    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;
    const std::string topology = (ExampleDir() / "topology.json").string();
    const std::string resource = (ExampleDir() / "dsp_resource.json").string();

    ASSERT_EQ(RunMervane(productType, subtype, testsupport::MessageRecorder::Callback, topology.c_str(),
                         resource.c_str(), "out.json"),
              0);

    for (const auto& m : recorder.messages) EXPECT_NE(m.level, 1) << m.text;
    EXPECT_EQ(ReadFile("out.json"), ReadFile(ExpectedDir() / "expected.json"));
    const std::string image = ReadFile("flowchart.db");
    const std::string expectedImage = ReadFile(ExpectedDir() / "expected-flowchart.db");
    EXPECT_EQ(image.size(), expectedImage.size());
    EXPECT_TRUE(image == expectedImage) << "flowchart.db differs from expected-flowchart.db";
    EXPECT_EQ(MessageLines(recorder), ReadFile(ExpectedDir() / "expected-messages.txt"));
}

}  // namespace
