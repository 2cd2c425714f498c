// The tool's outputs on every bundled example, kept as files: compile (its
// messages and summary, text and JSON), graph (the DOT text) and inspect
// (text and JSON). A change to any of them shows as a diff of these files.
// MERVANE_UPDATE_GOLDEN=1 writes the files again instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tools/ToolTestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using tooltest::RunTool;

namespace {

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` would match at every position, and with an empty `to` as well the search
    // would never move on, so the loop below would not end.
    if (from.empty()) return text;
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again: "aa" with "a" to "ab" gives "abab".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Product {
    std::string type;
    std::string subtype;
};

// The file holds two words separated by whitespace, type then subtype. A word that is absent
// leaves its field empty.
Product ReadProduct(const fs::path& exampleDir) {
    std::istringstream in(ReadFile(exampleDir / "product"));
    Product product;
    in >> product.type >> product.subtype;
    return product;
}

std::vector<fs::path> Examples() {
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(testsupport::SourceDir() / "examples"))
        if (fs::exists(entry.path() / "product")) examples.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes the run order the same on every
    // machine.
    std::sort(examples.begin(), examples.end());
    return examples;
}

class GoldenOutputs {
public:
    GoldenOutputs(const fs::path& example, const fs::path& work) : example(example), work(work) {}

    // Folder paths replaced by fixed names, so that the files hold no path of
    // this machine.
    std::string Normalised(std::string text) const {
        // The work folder is replaced first because it may lie inside the source tree. With source
        // /s and work /s/w, "/s/w/out.json" becomes "<work>/out.json"; the other order would give
        // "<source>/w/out.json".
        text = ReplaceAll(std::move(text), work.string(), "<work>");
        return ReplaceAll(std::move(text), testsupport::SourceDir().string(), "<source>");
    }

    // The exit status is part of the compared text rather than asserted, so an example whose run
    // fails can have a golden file too. No newline is added after the output, so the err marker
    // starts its own line only when the output is empty or ends in one.
    std::string Run(const std::vector<std::string>& args) const {
        const tooltest::ToolRun run = RunTool(args);
        return Normalised("status " + std::to_string(run.status) + "\n--- out\n" + run.out + "--- err\n" + run.err);
    }

    std::vector<std::string> CompileArgs(bool json) const {
        const Product product = ReadProduct(example);
        std::vector<std::string> args{"compile",
                                      (example / "topology.json").string(),
                                      "--product",
                                      product.type,
                                      "--subtype",
                                      product.subtype,
                                      "--resource",
                                      (example / "dsp_resource.json").string(),
                                      "-o",
                                      (work / "out.json").string(),
                                      "--dir",
                                      work.string(),
                                      "--color=never"};
        if (json) args.push_back("--json");
        return args;
    }

    // Held by value, so the temporary path passed by the test may go away after construction.
    const fs::path example;
    const fs::path work;
};

void Check(const fs::path& golden, const std::string& actual) {
    // Only the presence of the variable counts, so a value of 0 also turns on writing.
    if (std::getenv("MERVANE_UPDATE_GOLDEN")) {
        fs::create_directories(golden.parent_path());
        WriteFile(golden, actual);
        return;
    }
    // A failed ASSERT returns from this function only; the caller goes on to the next output.
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; MERVANE_UPDATE_GOLDEN=1 writes it";
    EXPECT_EQ(ReadFile(golden), actual) << "differs from " << golden;
}

TEST(GoldenOutputTest, EveryExampleGivesTheKeptOutputs) {
    const fs::path goldenDir = testsupport::SourceDir() / "tests" / "data" / "cli-golden";
    const std::vector<fs::path> examples = Examples();
    // Without this an empty example list would skip the loop and pass.
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.filename().string());
        testsupport::ScopedWorkDir scoped;
        const GoldenOutputs outputs(example, fs::absolute(scoped.Path()));
        const fs::path kept = goldenDir / example.filename();
        // The JSON compile runs second and writes the same files again.
        Check(kept / "compile.txt", outputs.Run(outputs.CompileArgs(false)));
        Check(kept / "compile-json.txt", outputs.Run(outputs.CompileArgs(true)));
        // Both paths lie in the work folder that the compile runs were given, so graph and inspect
        // must come after them.
        const std::string analysed = (outputs.work / "out.json").string();
        const std::string image = (outputs.work / "flowchart.db").string();
        Check(kept / "graph.dot.txt",
              outputs.Run({"graph", analysed, "--resource", (example / "dsp_resource.json").string(), "--topology",
                           (example / "topology.json").string()}));
        Check(kept / "inspect.txt", outputs.Run({"inspect", image}));
        Check(kept / "inspect-json.txt", outputs.Run({"inspect", image, "--json"}));
    }
}

}  // namespace
