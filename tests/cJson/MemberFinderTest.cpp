// The members of an object found for keys asked in order are those that the
// search from the first member finds, whatever order the object's keys
// stand in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "cJson/json/JsonText.h"

namespace {

struct Asked {
    const char* key;
    bool sharesKey;
};

TEST(MemberFinder, FindsWhatTheSearchFromTheFirstMemberFinds) {
    struct Case {
        const char* name;
        const char* object;
        std::vector<Asked> keys;
    };
    const std::vector<Asked> record = {{"id", false}, {"bid", false}, {"phy_id", false}, {"int_type", false}};
    const Case cases[] = {
        {"InOrder", R"({"id":1,"bid":2,"phy_id":3,"int_type":4})", record},
        {"SomeMissing", R"({"id":1,"phy_id":3})", record},
        {"Extra", R"({"id":1,"x":0,"bid":2,"phy_id":3,"int_type":4})", record},
        {"Reversed", R"({"int_type":4,"phy_id":3,"bid":2,"id":1})", record},
        {"OtherCase", R"({"ID":1,"Bid":2,"phy_id":3,"INT_TYPE":4})", record},
        // A repeated key: the first one counts, wherever the walk stands.
        {"Repeated", R"({"id":1,"bid":2,"id":9,"phy_id":3})", record},
        {"RepeatedAhead", R"({"bid":2,"id":1,"bid":8,"phy_id":3})", record},
        // Two keys equal ignoring case: the second may find the first's member.
        {"SharedKey", R"({"Type":1,"type":2})", {{"type", false}, {"TYPE", true}}},
        {"SharedKeyLater", R"({"a":0,"type":2})", {{"a", false}, {"Type", false}, {"type", true}}},
        {"Empty", "{}", record},
        {"NoObject", "[1,2]", record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const jsontext::Tree tree = jsontext::Parse(c.object);
        ASSERT_TRUE(tree);
        jsontext::MemberFinder members(tree.get());
        for (const Asked& asked : c.keys) {
            EXPECT_EQ(members.Find(asked.key, asked.sharesKey), jsontext::Member(tree.get(), asked.key)) << asked.key;
        }
    }
}

}  // namespace
