// The edit target reads each seed once and edits a copy per input: the copy
// must write exactly what the seed text reads as, and edits must never reach
// the seed itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/PrivateFolder.h"
#include "testkit/TopologyEdits.h"
#include "support/TestSupport.h"

namespace {

std::string SeedText(const char* relative) {
    return fuzzcall::ReadBytes(testsupport::SourceDir() / "fuzz" / "seeds" / relative).value_or("");
}

std::string Edited(const topoedits::Seed& seed, const std::vector<uint8_t>& edits) {
    topoedits::ByteReader reader(edits.data(), edits.size());
    return topoedits::EditedTopology(seed, reader);
}

TEST(TopologyEdits, ACopiedSeedWritesAsItsTextAndEditsLeaveTheSeedAlone) {
    // Rename module 0, add ports to it, connect it, copy it, drop a module:
    // edits that change strings, lists of ports and connections, and the list
    // of modules.
    const std::vector<uint8_t> edits = {12, 0, 4, 0, 1, 8, 0, 1, 2, 7, 6, 0, 0, 1, 0, 10, 0, 0, 0, 1, 11, 1, 0, 0, 0};
    for (const char* file : topoedits::kSeedFiles) {
        const std::string text = SeedText(file);
        ASSERT_FALSE(text.empty()) << file;
        TopoDocument read;
        read.fromString(text);
        const std::string expected = read.toString();

        const topoedits::Seed seed(text);
        EXPECT_EQ(Edited(seed, {}), expected) << file;
        EXPECT_NE(Edited(seed, edits), expected) << file;
        EXPECT_EQ(Edited(seed, {}), expected) << file << ": an edit reached the seed";
    }
}

}  // namespace
