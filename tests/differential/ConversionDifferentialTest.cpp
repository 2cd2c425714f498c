// The library's one-pass conversion against the text route that the tests
// keep: for every text, every record class reads the same values (and the
// same result) by both routes, and every record writes the same text. Texts:
// the shared JSON parsing suite when present, the examples, the fuzz seeds
// and regression files, and seeded mutations of those that put awkward
// values everywhere (numbers beyond the print rule, non-finite numbers, cut
// strings, wrong kinds, repeated keys in other letter case, deep nesting).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonText.h"
#include "entry/ExportModules.h"
#include "testkit/TopologyGenerator.h"
#include "reference/ReferenceConversion.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Members of every scalar type, keys that differ only in case, and values
// below the top level: what the document records do not have.
class MixedRecord : public JsonReflect {
public:
    REFLECT_FIELD(float, ratio);
    REFLECT_FIELD(double, weight);
    REFLECT_FIELD(bool, on);
    REFLECT_FIELD(int, Id);
    REFLECT_FIELD(string, ID);
};

class MixedHolder : public JsonReflect {
public:
    REFLECT_FIELD(double, weight);
    REFLECT_OBJECT(MixedRecord, inner);
    REFLECT_OBJECT(JsonReflectList<int>, counts);
    REFLECT_OBJECT(JsonReflectList<jNextPorts>, next);
};

// One record class under test: makes a fresh object of it.
struct Target {
    const char* name;
    std::function<std::unique_ptr<JsonReflect>()> make;
};

template <typename T>
Target TargetOf(const char* name) {
    return {name, [] { return std::unique_ptr<JsonReflect>(std::make_unique<T>()); }};
}

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        TargetOf<TopoDocument>("document"),
        TargetOf<jTopos>("jTopos"),
        TargetOf<jTopo>("jTopo"),
        TargetOf<jModule>("jModule"),
        TargetOf<jOutPort>("jOutPort"),
        TargetOf<JsonReflectList<jModule>>("module list"),
        TargetOf<JsonReflectList<jTopo>>("topology list"),
        TargetOf<JsonReflectList<int>>("int list"),
        TargetOf<ExportModules>("resource"),
        TargetOf<JsonReflectList<ModuleEntry>>("catalogue list"),
        TargetOf<MixedHolder>("mixed record"),
    };
    return targets;
}

// Reads text into fresh objects (and into objects that already hold values)
// by both routes; the first difference in result, values or written text.
// `prefill`, when given, is read first in a second round.
std::string CompareOn(const Target& target, const std::string& text, const std::string* prefill) {
    std::vector<const std::string*> rounds = {nullptr};
    if (prefill) rounds.push_back(prefill);
    for (const std::string* before : rounds) {
        auto library = target.make();
        auto reference = target.make();
        if (before) {
            library->fromString(*before);
            reference->fromString(*before);
        }
        const bool libraryResult = library->fromString(text);
        const bool referenceResult = reference::FromString(*reference, text);
        const std::string where = std::string(target.name) + (before ? " holding values" : "");
        if (libraryResult != referenceResult)
            return where + ": read gives " + std::to_string(libraryResult) + ", the text route " +
                   std::to_string(referenceResult);
        const std::string difference = reference::FirstValueDifference(*library, *reference);
        if (!difference.empty()) return where + ": values differ at " + difference;
        const std::string written = library->toString();
        const std::string expected = reference::ToString(*reference);
        if (written != expected) return where + ": writes\n  " + written + "\nthe text route\n  " + expected;
        // Lists copy through their text; records member by member.
        auto libraryCopy = target.make();
        auto referenceCopy = target.make();
        const bool copied = libraryCopy->copyFrom(*library);
        if (copied != reference::CopyFrom(*referenceCopy, *reference))
            return where + ": copy gives " + std::to_string(copied);
        const std::string copyDifference = reference::FirstValueDifference(*libraryCopy, *referenceCopy);
        if (!copyDifference.empty()) return where + ": copies differ at " + copyDifference;
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// The texts.

fs::path CorpusDir() {
    if (const char* dir = std::getenv("MERVANE_SHARED_CORPUS")) return dir;
    return testsupport::SharedCorpus();
}

std::vector<fs::path> JsonFilesUnder(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code missing;
    for (fs::recursive_directory_iterator it(dir, missing), end; !missing && it != end; it.increment(missing))
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> ProjectTexts() {
    std::vector<fs::path> files;
    const fs::path source = testsupport::SourceDir();
    for (const fs::path& dir : {source / "examples", source / "fuzz" / "seeds", source / "tests" / "data" / "regressions"})
        for (const fs::path& file : JsonFilesUnder(dir)) files.push_back(file);
    return files;
}

// Values that the two routes could tell apart.
const char* const kAwkwardValues[] = {
    "1e999", "-1e999", "-0", "0.0", "1234567891.7", "-2147483648.5", "2147483647.5", "0.1234567", "4.9999999",
    "12345678901.5", "1e-7", "-1e-300", "3e9", "1e300", "5", "-7", "\"12\"", "\" 3x\"", "\"a\\u0000b\"",
    "\"\\u0000\"", "\"\"", "true", "false", "null", "[]", "{}", "[null]", "[1,2.9,\"3\",null,true]", "[{}]",
    "{\"id\":1}", "[[]]", "\"\\ud83d\\ude00\"", "\"\\u001f\\t\"", "[1e999]", "[{\"id\":1e999}]"};

std::string Pick(std::mt19937& random, size_t count) { return kAwkwardValues[random() % count]; }

void Emit(const cJSON* node, std::mt19937& random, std::string& out);

void EmitMembers(const cJSON* node, std::mt19937& random, std::string& out) {
    const size_t count = sizeof kAwkwardValues / sizeof kAwkwardValues[0];
    bool first = true;
    for (const cJSON* child = node->child; child; child = child->next) {
        if (!first) out += ',';
        first = false;
        if (cJSON_IsObject(node)) {
            std::string key = child->string ? child->string : "";
            // The same key again, in other letter case, ahead of or after it.
            if (random() % 16 == 0) {
                std::string upper = key;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                jsontext::AppendString(upper.c_str(), out);
                out += ':' + Pick(random, count) + ',';
            }
            jsontext::AppendString(key.c_str(), out);
            out += ':';
        }
        if (random() % 24 == 0) {
            out += Pick(random, count);
        } else {
            Emit(child, random, out);
        }
    }
}

// The node's text with some values replaced by awkward ones.
void Emit(const cJSON* node, std::mt19937& random, std::string& out) {
    if (cJSON_IsObject(node) || cJSON_IsArray(node)) {
        out += cJSON_IsObject(node) ? '{' : '[';
        EmitMembers(node, random, out);
        out += cJSON_IsObject(node) ? '}' : ']';
        return;
    }
    jsontext::AppendNode(node, out);
}

std::string Mutated(const std::string& text, uint32_t seed) {
    std::mt19937 random(seed);
    const jsontext::Tree tree = jsontext::Parse(text);
    std::string out;
    if (tree) Emit(tree.get(), random, out);
    // Now and then bytes too: cut, doubled or nested deeper.
    switch (random() % 8) {
        case 0: out = out.substr(0, random() % (out.size() + 1)); break;
        case 1: out.insert(random() % (out.size() + 1), std::string(1 + random() % 4, "[{\"\\"[random() % 4])); break;
        case 2: out = std::string(1100, '[') + out; break;
        default: break;
    }
    return out;
}

std::string Label(const std::string& what, const std::string& text) {
    return what + " (" + std::to_string(text.size()) + " bytes: " + text.substr(0, 120) + ")";
}

// ---------------------------------------------------------------------------

class ConversionDifferential : public ::testing::Test {
protected:
    void CompareEveryTarget(const std::string& label, const std::string& text, bool alsoOverValues = true) {
        for (const Target& target : Targets()) {
            const std::string difference = CompareOn(target, text, alsoOverValues ? &prefill : nullptr);
            ASSERT_EQ(difference, "") << Label(label, text);
        }
    }
    // A document with values in every member, read before the text in the
    // second round of each comparison.
    const std::string prefill = testsupport::ReadFile(testsupport::SourceDir() / "fuzz/seeds/topology/base.json");
};

TEST_F(ConversionDifferential, JsonParsingSuite) {
    const std::vector<fs::path> files = JsonFilesUnder(CorpusDir());
    if (files.empty()) GTEST_SKIP() << "no JSON suite under " << CorpusDir();
    for (const fs::path& file : files) {
        CompareEveryTarget(file.string(), testsupport::ReadFile(file));
        if (HasFatalFailure()) return;
    }
}

TEST_F(ConversionDifferential, ProjectTexts) {
    const std::vector<fs::path> files = ProjectTexts();
    ASSERT_GT(files.size(), 20u);
    for (const fs::path& file : files) {
        CompareEveryTarget(file.string(), testsupport::ReadFile(file));
        if (HasFatalFailure()) return;
    }
}

TEST_F(ConversionDifferential, AwkwardValuesEverywhere) {
    // Each awkward value as the whole text, and as the value of every key of
    // every record class.
    const char* const keys[] = {"contents", "list_topo", "list_module", "list_port_tx", "list_next_port", "id",
                                "m_id", "buffer_num", "version", "modules", "cpu_ulitity", "ratio", "weight",
                                "on", "Id", "inner", "counts", "next"};
    for (const char* value : kAwkwardValues) {
        CompareEveryTarget("whole text", value);
        if (HasFatalFailure()) return;
        for (const char* key : keys) {
            const std::string flat = std::string("{\"") + key + "\":" + value + "}";
            const std::string nested = std::string("{\"contents\":{\"list_topo\":[{\"list_module\":[{\"") + key +
                                       "\":" + value + ",\"list_port_tx\":[{\"list_next_port\":[{\"" + key + "\":" +
                                       value + "}]}]}]}]},\"inner\":" + flat + ",\"modules\":[" + flat + "]}";
            // Reading over values is left to the other texts here.
            CompareEveryTarget("flat", flat, false);
            CompareEveryTarget("nested", nested, false);
            if (HasFatalFailure()) return;
        }
    }
}

int MutationCount() {
    const char* count = std::getenv("MERVANE_DIFF_COUNT");
    return count ? std::max(1, std::atoi(count)) : 200;
}

TEST_F(ConversionDifferential, SeededMutations) {
    std::vector<std::string> texts;
    for (const fs::path& file : ProjectTexts()) texts.push_back(testsupport::ReadFile(file));
    for (const int product : {14, 23, 24, 51}) {
        topogen::Options options;
        options.seed = static_cast<uint64_t>(product);
        options.modules = 150;
        options.productType = product;
        options.aecCycles = true;
        const topogen::Generated generated = topogen::Generate(options);
        texts.push_back(generated.topology);
        texts.push_back(generated.resource);
    }
    const int count = MutationCount();
    for (int i = 0; i < count; ++i) {
        const uint32_t seed = static_cast<uint32_t>(i);
        const std::string text = Mutated(texts[seed % texts.size()], seed);
        CompareEveryTarget("mutation seed " + std::to_string(seed), text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
