// Loading the DSP resource file.
#include <gtest/gtest.h>

#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "support/TestSupport.h"
#include "support/TopoBuilders.h"

namespace {

// The result is the file's length in bytes, also when parsing fails, so 0 means no text and the
// flag alone tells of bad content. The byte-order mark counts too: 3 bytes plus 31 of JSON give
// 34, though the parser gets past it.
TEST(ResourceFileLoad, ResultAndParseReport) {
    testsupport::ScopedWorkDir dir;
    const struct {
        const char* name;
        const char* content;  // null: no file at all
        int length;
        bool parseFailed;
        size_t entries;
    } cases[] = {
        {"missing", nullptr, 0, false, 0},
        {"empty", "", 0, false, 0},
        {"empty object", "{}", 2, false, 0},
        {"not json", "hello", 5, true, 0},
        {"array", "[1,2]", 5, true, 0},
        {"modules not a list", R"({"modules":{"module_type":1}})", 29, true, 0},
        {"with byte-order mark", "\xEF\xBB\xBF{\"modules\":[{\"module_type\":4}]}", 34, false, 1},
        {"two entries", R"({"dsp_filename":"x","modules":[{"module_type":1},{"module_type":2}]})", 68, false, 2},
    };
    for (const auto& c : cases) {
        if (c.content) testsupport::WriteFile("res.json", c.content);
        // A new catalogue for each case, so entries of an earlier one cannot add to the count.
        ExportModules catalogue;
        bool parseFailed = false;
        EXPECT_EQ(catalogue.LoadFile(c.content ? "res.json" : "absent.json", &parseFailed), c.length) << c.name;
        EXPECT_EQ(parseFailed, c.parseFailed) << c.name;
        EXPECT_EQ(catalogue.modules.getVec().size(), c.entries) << c.name;
    }
}

// Of two entries with the same module type only the first is ever used.
TEST(ResourceFileLoad, FirstEntryOfATypeWins) {
    testsupport::ScopedWorkDir dir;
    testsupport::WriteFile("res.json", R"({"modules":[{"module_type":7,"cpu_ulitity":1.5,"level_num":2},)"
                                       R"({"module_type":9,"level_num":4},{"module_type":7,"level_num":8}]})");
    ExportModules catalogue;
    ASSERT_GT(catalogue.LoadFile("res.json"), 0);
    const ModuleEntry* seven = FindModuleEntry(&catalogue, 7);
    ASSERT_NE(seven, nullptr);
    // The result points at the entry held by the catalogue, not at a copy, so it must not be used
    // after the catalogue is gone.
    EXPECT_EQ(seven, catalogue.modules.getVec()[0].get());
    EXPECT_EQ(seven->level_num, 2);
    EXPECT_FLOAT_EQ(seven->cpu_ulitity, 1.5f);
    EXPECT_EQ(FindModuleEntry(&catalogue, 9)->level_num, 4);
    EXPECT_EQ(FindModuleEntry(&catalogue, 8), nullptr);
    // A null catalogue is allowed and simply finds nothing.
    EXPECT_EQ(FindModuleEntry(nullptr, 7), nullptr);
}

// The steps look a module type up in the catalogue of their own analyser,
// whatever other catalogue exists at the same time; an analyser that was
// given none finds nothing.
TEST(ResourceFileLoad, EachAnalyserLooksUpItsOwnCatalogue) {
    // Needed although no file is read here: each analyser creates dsplog.txt in the working
    // folder.
    testsupport::ScopedWorkDir dir;
    ExportModules small, large;
    ASSERT_TRUE(small.fromString(R"({"modules":[{"module_type":7,"level_num":1}]})"));
    ASSERT_TRUE(large.fromString(R"({"modules":[{"module_type":7,"level_num":5}]})"));
    ITopo first, second, without;
    first.SetCatalogue(&small);
    // If the analysers shared one catalogue, this later call would win and the first would yield 5
    // instead of 1.
    second.SetCatalogue(&large);
    const struct {
        ITopo* analyser;
        int level;
    } cases[] = {{&second, 5}, {&first, 1}, {&without, 0}};
    for (const auto& c : cases) {
        // The module is built anew for each case; otherwise the level left by the first analyser
        // could pass for a result of the one without a catalogue.
        ModuleMap modules{{"m", topobuilders::NewModule("m", 7)}};
        IdList mlist{"m"};
        JsonReflectList<int> bufferNum;
        c.analyser->AssignBuffers(mlist, modules, bufferNum);
        EXPECT_EQ(modules["m"]->level_num, c.level);
    }
}

}  // namespace
