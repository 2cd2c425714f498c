/*
 * Checks that two paths count as one file by what they reach, not by spelling, with each pair
 * asked in both orders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/SameFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(SameFile, TellsOneFileHoweverSpelled) {
    testsupport::ScopedWorkDir dir;
    fs::create_directory("sub");
    // Both files hold the same bytes, so equal content alone must not make them the same file.
    testsupport::WriteFile("a.json", "{}");
    testsupport::WriteFile("b.json", "{}");
    fs::create_symlink("a.json", "link.json");
    fs::create_hard_link("a.json", "hard.json");
    const std::string absoluteA = (dir.Path() / "a.json").string();

    // In the last row the length 8 keeps the NUL and the x; cut at the NUL, the path would match
    // a.json.
    struct Case {
        std::string first, second;
        bool same;
    } cases[] = {
        {"a.json", "a.json", true},
        {"a.json", "./sub/../a.json", true},
        {"a.json", absoluteA, true},
        {"a.json", "link.json", true},
        {"a.json", "hard.json", true},
        {"a.json", "b.json", false},
        {"new.json", "./new.json", true},  // neither exists yet
        {"new.json", "a.json", false},
        {"", "", false},
        {std::string("a.json\0x", 8), "a.json", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " / " << c.second;
        EXPECT_EQ(SameFile(c.second, c.first), c.same) << c.second << " / " << c.first;
    }
}

}  // namespace
