// The session API against the exported call: Compile gives the same
// messages, output, image and log as a call of `mervane` in the call
// folder, keeps the working folder's files out of it, takes texts as well as
// paths, and gives the document findings of its own read; Check gives the
// findings of validate from one read of each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api/Session.h"
#include "entry/Entry.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using Example = testsupport::BundledExample;

std::vector<Example> Examples() { return testsupport::BundledExamples(); }

std::vector<testsupport::Recorded> Messages(const api::CompileResult& result) {
    std::vector<testsupport::Recorded> messages;
    for (const api::CallMessage& m : result.messages) messages.push_back({m.level, m.code, m.text});
    return messages;
}

// A compile of the files topology.json (holding `topology`) and
// resource.json written in the current folder, to out.json.
api::CompileRequest FilesRequest(const Example& example, const std::string& topology) {
    WriteFile("topology.json", topology);
    WriteFile("resource.json", example.resource);
    api::CompileRequest request;
    request.topology = api::Source::File("topology.json");
    request.resource = api::Source::File("resource.json");
    request.output = "out.json";
    request.productType = example.type;
    request.subtype = example.subtype;
    return request;
}

// The same inputs compiled by the exported call in one folder and by Compile
// with another folder as its call folder, the working folder elsewhere.
TEST(Session, CompileIsTheCallInItsFolder) {
    for (const Example& example : Examples()) {
        SCOPED_TRACE(example.name);
        testsupport::ScopedWorkDir dir;
        const fs::path inputs = dir.Path() / "inputs";
        fs::create_directories(inputs);
        WriteFile(inputs / "topology.json", example.topology);
        WriteFile(inputs / "resource.json", example.resource);
        const std::string topology = (inputs / "topology.json").string();
        const std::string resource = (inputs / "resource.json").string();

        fs::create_directories(dir.Path() / "exported");
        fs::current_path(dir.Path() / "exported");
        testsupport::MessageRecorder recorder;
        const std::string exportedOutput = (dir.Path() / "exported" / "out.json").string();
        const int exported = RunMervane(example.type, example.subtype, testsupport::MessageRecorder::Callback,
                                        topology.c_str(), resource.c_str(), exportedOutput.c_str());

        fs::create_directories(dir.Path() / "session");
        fs::create_directories(dir.Path() / "elsewhere");
        fs::current_path(dir.Path() / "elsewhere");
        api::CompileRequest request;
        request.topology = api::Source::File(topology);
        request.resource = api::Source::File(resource);
        request.productType = example.type;
        request.subtype = example.subtype;
        request.output = (dir.Path() / "session" / "out.json").string();
        request.callFolder = (dir.Path() / "session").string();
        std::vector<testsupport::Recorded> asTheyCame;
        bool movedAway = false;  // the working folder, looked at while the call runs
        request.onMessage = [&](const api::CallMessage& m) {
            asTheyCame.push_back({m.level, m.code, m.text});
            movedAway = movedAway || fs::current_path() != dir.Path() / "elsewhere";
        };
        const api::CompileResult result = api::Compile(request);
        fs::current_path(dir.Path());

        EXPECT_EQ(result.result, exported);
        EXPECT_EQ(Messages(result), recorder.messages);
        EXPECT_EQ(asTheyCame, recorder.messages);
        EXPECT_FALSE(movedAway);
        EXPECT_TRUE(fs::is_empty(dir.Path() / "elsewhere"));
        for (const char* name : {"out.json", "flowchart.db", "dsplog.txt"})
            EXPECT_EQ(ReadFile(dir.Path() / "session" / name), ReadFile(dir.Path() / "exported" / name)) << name;
        EXPECT_TRUE(result.outputWritten && result.imageWritten && result.logWritten);
        EXPECT_EQ(result.outputText, ReadFile(dir.Path() / "session" / "out.json"));
        EXPECT_EQ(std::string(result.Image().begin(), result.Image().end()),
                  ReadFile(dir.Path() / "session" / "flowchart.db"));
        EXPECT_EQ(result.log, ReadFile(dir.Path() / "session" / "dsplog.txt"));
        ASSERT_TRUE(result.analysed);
        EXPECT_EQ(result.analysed->toString(), result.outputText);
        EXPECT_TRUE(result.topologyRead);
        EXPECT_TRUE(result.report.analysed);
    }
}

// What follows from each product's own rules: the record cut of the dummy
// that eskel's AEC stage adds, flagged on that message alone, and the AEC
// reference module that the Falun family's wiring removes.
TEST(Session, WhatFollowsFromTheProductsOwnRules) {
    struct Expected {
        std::vector<std::string> notes;  // texts of the messages flagged
        std::vector<std::string> leftOutByOwnRules;
    };
    const std::map<std::string, Expected> byExample = {
        {"eskel", {{"module aecPreDummyInput: list_port_rx holds 12 ports for rx_num 8, flowchart record cut to fit.\n"}, {}}},
        {"falun", {{}, {"ref1"}}},
        {"falun-gest", {{}, {"ref1"}}},
        {"halvern", {{}, {"ref1"}}},
    };
    for (const Example& example : Examples()) {
        SCOPED_TRACE(example.name);
        testsupport::ScopedWorkDir dir;
        api::CompileRequest request;
        request.topology = api::Source::Text(example.topology);
        request.resource = api::Source::Text(example.resource);
        request.productType = example.type;
        request.subtype = example.subtype;
        const api::CompileResult result = api::Compile(request);
        std::vector<std::string> notes;
        for (const api::CallMessage& message : result.messages)
            if (message.byProductRules) notes.push_back(message.text);
        const auto expected = byExample.find(example.name);
        const Expected none;
        EXPECT_EQ(notes, (expected == byExample.end() ? none : expected->second).notes);
        EXPECT_EQ(result.leftOutByOwnRules, (expected == byExample.end() ? none : expected->second).leftOutByOwnRules);
    }
}

// Texts go through private files: the output text and the image are those of
// the same inputs given as paths, and nothing is left in the call folder but
// the call's own files.
TEST(Session, TextsCompileAsTheirFiles) {
    const Example example = Examples().front();
    testsupport::ScopedWorkDir dir;
    const api::CompileRequest byPath = FilesRequest(example, example.topology);
    const api::CompileResult fromFiles = api::Compile(byPath);

    fs::create_directories("texts");
    api::CompileRequest byText = byPath;
    byText.topology = api::Source::Text(example.topology);
    byText.resource = api::Source::Text(example.resource);
    byText.output.clear();
    byText.callFolder = "texts";
    const api::CompileResult fromTexts = api::Compile(byText);
    EXPECT_EQ(fromTexts.result, fromFiles.result);
    EXPECT_EQ(fromTexts.outputText, fromFiles.outputText);
    EXPECT_EQ(fromTexts.Image(), fromFiles.Image());
    EXPECT_EQ(Messages(fromTexts), Messages(fromFiles));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator("texts")) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dsplog.txt", "flowchart.db"}));
}

// What a caller does without is left out of the result only: the callback
// hears every message, the call writes the same log, and the messages kept
// are the others in their order.
TEST(Session, ResultWithoutInfoMessagesOrLogText) {
    const Example example = Examples().front();
    testsupport::ScopedWorkDir dir;
    api::CompileRequest request = FilesRequest(example, example.topology);
    const api::CompileResult whole = api::Compile(request);
    const std::string wholeLog = ReadFile("dsplog.txt");

    request.withInfoMessages = false;
    request.withLog = false;
    std::vector<testsupport::Recorded> heard;
    request.onMessage = [&](const api::CallMessage& m) { heard.push_back({m.level, m.code, m.text}); };
    const api::CompileResult lean = api::Compile(request);

    EXPECT_EQ(lean.result, whole.result);
    EXPECT_EQ(heard, Messages(whole));
    std::vector<testsupport::Recorded> withoutInfo = Messages(whole);
    withoutInfo.erase(std::remove_if(withoutInfo.begin(), withoutInfo.end(),
                                     [](const testsupport::Recorded& m) { return m.level == 2; }),
                      withoutInfo.end());
    ASSERT_LT(withoutInfo.size(), whole.messages.size()) << "the example logs info lines";
    EXPECT_EQ(Messages(lean), withoutInfo);
    EXPECT_TRUE(lean.logWritten);
    EXPECT_TRUE(lean.log.empty());
    EXPECT_EQ(whole.log, wholeLog);
    EXPECT_EQ(ReadFile("dsplog.txt"), wholeLog);
    EXPECT_EQ(lean.Image(), whole.Image());
}

// A damaged document: the findings of the compile's own read are those of
// Check, asking for them changes no message, and the document handed over
// before the analysis is the one read (the analysis adds its dummies after).
TEST(Session, FindingsAndTheDocumentOfTheCallsOwnRead) {
    const Example example = Examples().front();
    std::string damaged = example.topology;
    damaged.insert(damaged.find('{', 1) + 1, "\"contens\":1,");
    const size_t type = damaged.find("\"type\":");
    damaged.replace(type, 7, "\"Type\":");
    testsupport::ScopedWorkDir dir;
    api::CompileRequest request = FilesRequest(example, damaged);
    const api::CompileResult plain = api::Compile(request);
    EXPECT_FALSE(plain.findings);

    request.withFindings = true;
    size_t modulesRead = 0;
    request.onTopologyRead = [&](const TopoDocument& document) {
        modulesRead = api::FirstTopology(document)->list_module.getVec().size();
    };
    const api::CompileResult checked = api::Compile(request);
    EXPECT_EQ(Messages(checked), Messages(plain));

    api::CheckRequest check;
    check.topology = api::Source::File("topology.json");
    const api::CheckResult validated = api::Check(check);
    ASSERT_TRUE(checked.findings);
    ASSERT_FALSE(validated.findings.empty());
    ASSERT_EQ(checked.findings->size(), validated.findings.size());
    for (size_t i = 0; i < validated.findings.size(); ++i) {
        EXPECT_EQ((*checked.findings)[i].pointer, validated.findings[i].pointer);
        EXPECT_EQ((*checked.findings)[i].text, validated.findings[i].text);
    }
    EXPECT_EQ(modulesRead, api::FirstTopology(validated.topology.document)->list_module.getVec().size());
    EXPECT_LT(modulesRead, api::FirstTopology(*checked.analysed)->list_module.getVec().size());
}

// A call that stops before the topology reads none of it: no document is
// handed over, and the result says so.
TEST(Session, NoTopologyReadWhenTheCallStopsFirst) {
    testsupport::ScopedWorkDir dir;
    WriteFile("topology.json", Examples().front().topology);
    api::CompileRequest request;
    request.topology = api::Source::File("topology.json");
    request.resource = api::Source::File("missing.json");
    request.output = "out.json";
    request.productType = 14;
    bool handed = false;
    request.onTopologyRead = [&](const TopoDocument&) { handed = true; };
    const api::CompileResult result = api::Compile(request);
    EXPECT_EQ(result.result, -1);
    EXPECT_FALSE(result.topologyRead);
    EXPECT_FALSE(handed);
    EXPECT_FALSE(result.outputWritten);
    EXPECT_FALSE(result.imageWritten);
    EXPECT_TRUE(result.logWritten);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back().text, "dsp resource file unfound.");
}

// Check of texts: the same findings as of the files, and with a product the
// report of the in-memory analysis, the document left as read.
TEST(Session, CheckTakesTextsAsFiles) {
    const Example example = Examples().front();
    testsupport::ScopedWorkDir dir;
    WriteFile("topology.json", example.topology);
    WriteFile("resource.json", example.resource);
    api::CheckRequest files;
    files.topology = api::Source::File("topology.json");
    files.resource = api::Source::File("resource.json");
    files.product = std::make_pair(example.type, example.subtype);
    api::CheckRequest texts = files;
    texts.topology = api::Source::Text(example.topology, "topology.json");
    texts.resource = api::Source::Text(example.resource, "resource.json");
    const api::CheckResult fromFiles = api::Check(files);
    const api::CheckResult fromTexts = api::Check(texts);
    ASSERT_EQ(fromTexts.findings.size(), fromFiles.findings.size());
    for (size_t i = 0; i < fromFiles.findings.size(); ++i)
        EXPECT_EQ(fromTexts.findings[i].text, fromFiles.findings[i].text);
    ASSERT_TRUE(fromFiles.report && fromFiles.report->analysed);
    ASSERT_TRUE(fromFiles.catalogue);
    EXPECT_EQ(fromFiles.topology.document.toString(), fromTexts.topology.document.toString());
    TopoDocument asRead;
    asRead.fromString(example.topology);
    EXPECT_EQ(fromFiles.topology.document.toString(), asRead.toString());
}

}  // namespace
