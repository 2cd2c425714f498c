// validate against the call: on seeded mutations of the examples (every kind
// of JSON value put where a value stands, keys in another case, misspelt,
// removed or given twice, lists emptied), wherever the call reports an error
// or writes fewer modules than the document reaches, validate with the
// resource file and the product (the check that runs the analysis in memory)
// must have found an error. Modules that a product's own rules leave out
// (the Falun family drops what only an AEC source feeds) do not count.
//
// MERVANE_DIFF_COUNT sets the number of mutations per example (default 40):
//     MERVANE_DIFF_COUNT=2000 build/dev/tests/mervane_tests --gtest_filter='ValidateDifferential.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonText.h"
#include "cli/tools/ToolTestSupport.h"
#include "entry/ProductTable.h"
#include "support/TestSupport.h"
#include "testkit/FuzzCall.h"

namespace {

namespace fs = std::filesystem;

// A placeholder that the printed text turns into a number beyond double range.
constexpr const char* kHuge = "@huge@";

// A bundled example with the product it is compiled for.
struct Example : testsupport::BundledExample {
    fuzzcall::Product product;
};

std::vector<Example> Examples() {
    std::vector<Example> examples;
    for (const testsupport::BundledExample& bundled : testsupport::BundledExamples()) {
        Example example;
        static_cast<testsupport::BundledExample&>(example) = bundled;
        example.product.type = bundled.type;
        example.product.subtype = bundled.subtype;
        examples.push_back(example);
    }
    return examples;
}

// Every node of a tree below its root, in document order.
void Nodes(cJSON* node, std::vector<cJSON*>& nodes) {
    for (cJSON* child = node->child; child; child = child->next) {
        nodes.push_back(child);
        Nodes(child, nodes);
    }
}

cJSON* ParentOf(cJSON* root, const cJSON* node) {
    for (cJSON* child = root->child; child; child = child->next) {
        if (child == node) return root;
        if (cJSON* parent = ParentOf(child, node)) return parent;
    }
    return nullptr;
}

cJSON* Value(int kind) {
    switch (kind) {
        case 0: return cJSON_CreateNull();
        case 1: return cJSON_CreateTrue();
        case 2: return cJSON_CreateFalse();
        case 3: return cJSON_CreateNumber(0);
        case 4: return cJSON_CreateNumber(-1);
        case 5: return cJSON_CreateNumber(99);
        case 6: return cJSON_CreateNumber(1.5);
        case 7: return cJSON_CreateString(kHuge);
        case 8: return cJSON_CreateString("");
        case 9: return cJSON_CreateString("x");
        case 10: return cJSON_CreateString("7");
        case 11: return cJSON_CreateArray();
        case 12: return cJSON_Parse("[1]");
        case 13: return cJSON_CreateObject();
        case 14: return cJSON_Parse(R"({"a":1})");
        default: return cJSON_CreateNumber(65530);
    }
}
constexpr int kValueKinds = 16;

// One mutation of the text, chosen by the generator.
std::string Mutated(const std::string& text, std::mt19937& random, std::string& what) {
    jsontext::Tree tree(cJSON_Parse(text.c_str()), cJSON_Delete);
    std::vector<cJSON*> nodes;
    Nodes(tree.get(), nodes);
    cJSON* node = nodes[random() % nodes.size()];
    const bool member = node->string != nullptr;
    switch (random() % 6) {
        case 0:
        case 1:
        case 2: {
            const int kind = static_cast<int>(random() % kValueKinds);
            what = "value kind " + std::to_string(kind) + (member ? std::string(" at ") + node->string : "");
            cJSON* parent = ParentOf(tree.get(), node);
            if (member) {
                cJSON_ReplaceItemInObjectCaseSensitive(parent, node->string, Value(kind));
            } else {
                cJSON_ReplaceItemViaPointer(parent, node, Value(kind));
            }
            break;
        }
        case 3: {
            if (!member) break;
            std::string key = node->string;
            const int edit = static_cast<int>(random() % 3);
            what = "key edit " + std::to_string(edit) + " of " + key;
            if (edit == 0) std::transform(key.begin(), key.end(), key.begin(), ::toupper);
            if (edit == 1) key += "x";
            if (edit == 2) key = "";
            cJSON_free(node->string);
            node->string = static_cast<char*>(cJSON_malloc(key.size() + 1));
            std::copy(key.c_str(), key.c_str() + key.size() + 1, node->string);
            break;
        }
        case 4: {
            // The key given twice: a second member of the same key after it.
            if (!member) break;
            what = std::string("key twice: ") + node->string;
            cJSON_AddItemToObject(ParentOf(tree.get(), node), node->string,
                                  Value(static_cast<int>(random() % kValueKinds)));
            break;
        }
        default: {
            if (!cJSON_IsArray(node) || !node->child) break;
            what = std::string("list emptied: ") + (member ? node->string : "(item)");
            while (node->child) cJSON_Delete(cJSON_DetachItemViaPointer(node, node->child));
            break;
        }
    }
    char* printed = cJSON_PrintUnformatted(tree.get());
    std::string mutated = printed;
    cJSON_free(printed);
    const std::string quoted = std::string("\"") + kHuge + "\"";
    for (size_t at = mutated.find(quoted); at != std::string::npos; at = mutated.find(quoted))
        mutated.replace(at, quoted.size(), "1e400");
    return mutated;
}

// The modules of the first topology that a connection path reaches from a
// module that feeds others and is fed by none (the first record of an id;
// a connection counts when its target and input exist). For a product that
// removes modules by its own rules an AEC source (type 5) starts no path,
// and a reference module (type 20), whose connections the wiring moves onto
// AEC inputs, is no part of one.
std::set<std::string> ReachableModules(const std::string& text, const fuzzcall::Product& product) {
    TopoDocument document;
    ReadTopoDocumentTree(document, jsontext::Parse(text).get());
    std::set<std::string> reached;
    const auto& topos = document.contents.list_topo.getVec();
    if (topos.empty()) return reached;
    std::map<std::string, const jModule*> byId;
    for (const auto& module : topos.front()->list_module.getVec()) byId.emplace(module->id, module.get());
    std::map<std::string, std::vector<std::string>> targets;
    std::set<std::string> fed;
    const bool ownRules = RemovesByOwnRules(product.type, product.subtype);
    for (const auto& [id, module] : byId)
        for (const auto& output : module->list_port_tx.getVec())
            for (const auto& next : output->list_next_port.getVec()) {
                const auto target = byId.find(next->m_id);
                if (target == byId.end() || (ownRules && target->second->type == 20) || next->id < 0 ||
                    static_cast<size_t>(next->id) >= target->second->list_port_rx.getVec().size())
                    continue;
                targets[id].push_back(next->m_id);
                if (next->m_id != id) fed.insert(next->m_id);
            }
    std::vector<std::string> work;
    for (const auto& [id, module] : byId)
        if (!fed.count(id) && targets.count(id) && !(ownRules && (module->type == 5 || module->type == 20))) work.push_back(id);
    while (!work.empty()) {
        const std::string id = work.back();
        work.pop_back();
        if (!reached.insert(id).second) continue;
        for (const std::string& target : targets[id]) work.push_back(target);
    }
    return reached;
}

std::set<std::string> WrittenModules(const std::optional<std::string>& output) {
    std::set<std::string> written;
    if (!output) return written;
    TopoDocument document;
    ReadTopoDocumentTree(document, jsontext::Parse(*output).get());
    const auto& topos = document.contents.list_topo.getVec();
    if (!topos.empty())
        for (const auto& module : topos.front()->list_module.getVec()) written.insert(module->id);
    return written;
}

int MutationCount() {
    const char* count = std::getenv("MERVANE_DIFF_COUNT");
    return count ? std::max(1, std::atoi(count)) : 40;
}

TEST(ValidateDifferential, ValidateErrorsCoverWhatTheCallRejectsOrDrops) {
    const fuzzcall::PrivateFolder call("mervane-validate-call-");
    const fuzzcall::PrivateFolder files("mervane-validate-files-");
    const std::vector<Example> examples = Examples();
    ASSERT_FALSE(examples.empty());
    size_t misses = 0;
    size_t compared = 0;  // mutations that validate passed, so that the call had to agree
    for (const Example& example : examples) {
        std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(example.name)));
        const fs::path resource = files.Path() / "dsp_resource.json";
        testsupport::WriteFile(resource, example.resource);
        for (int i = 0; i < MutationCount() && misses < 5; ++i) {
            std::string what;
            const std::string text = Mutated(example.topology, random, what);
            const fs::path topology = files.Path() / "topology.json";
            testsupport::WriteFile(topology, text);
            const tooltest::ToolRun validate = tooltest::RunTool(
                {"validate", topology.string(), "--resource", resource.string(), "--product",
                 std::to_string(example.product.type), "--subtype", std::to_string(example.product.subtype)});
            if (validate.status == 1) continue;
            ++compared;
            const fuzzcall::Outcome outcome =
                fuzzcall::RunCall(call, example.product, fuzzcall::Inputs{text, example.resource, std::nullopt});
            std::string missed;
            for (const fuzzcall::Received& message : outcome.messages)
                if (message.level == 1) missed += "  the call reports: " + message.text;
            const std::set<std::string> written = WrittenModules(outcome.output);
            for (const std::string& id : ReachableModules(text, example.product))
                if (!written.count(id)) missed += "  the call drops module " + id + "\n";
            if (missed.empty()) continue;
            ++misses;
            ADD_FAILURE() << example.name << " mutation " << i << " (" << what << "): validate found no error, but\n"
                          << missed << "validate said:\n"
                          << validate.out << "text: " << text.substr(0, 2000);
        }
    }
    // Mutations that leave a valid document (an unknown key, a value of the
    // same meaning) are where the call must agree.
    EXPECT_GT(compared, 0u);
    RecordProperty("compared", static_cast<int>(compared));
}

}  // namespace
