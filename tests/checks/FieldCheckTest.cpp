// The reading's own findings: number fields that it turns into another
// number, for the record at the top of a text, with values quoted as they
// were written.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonText.h"
#include "checks/FieldCheck.h"
#include "entry/ExportModules.h"

namespace {

// Reads text into record, as the top of the text, with the check watching.
NumberChanges ChangesOfTopRecord(const std::string& text, JsonReflect& record) {
    const jsontext::Tree tree = jsontext::Parse(text);
    FieldObserver observer("top", {}, CheckDepth::kNumberChanges);
    record.readJson(tree.get(), false, &observer);
    return observer.Finish(text, tree.get()).changes;
}

// The record at the top reads its own text, where a nested one reads the
// text its parent printed: 1234567890.5 reads as 1234567890 here (1234568000
// nested), and a number beyond double range reaches an int as "inf" (0) and
// a float as infinity.
TEST(FieldCheck, TopRecordReadsItsOwnText) {
    const struct {
        const char* text;
        int id;
    } ints[] = {{R"({"id":1234567890.5})", 1234567890}, {R"({"id":1e400})", 0}, {R"({"id":-7.5})", -7}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        jNextPorts read;
        const NumberChanges changes = ChangesOfTopRecord(c.text, read);
        EXPECT_EQ(read.id, c.id);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].place, "top");
        EXPECT_EQ(changes[0].used, std::to_string(c.id));
    }

    ModuleEntry read;
    const NumberChanges changes = ChangesOfTopRecord(R"({"cpu_ulitity":1e400})", read);
    EXPECT_TRUE(std::isinf(read.cpu_ulitity));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].used, "inf");
}

// The written value is the text as it stands in the file, cut after 61 bytes
// (never inside a UTF-8 sequence) when longer than 64.
TEST(FieldCheck, ValuesQuotedAsWritten) {
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {R"({"id":1E400})", "1E400"},
        {"{ \"m_id\" : 1, \"id\" :\n -1.50e0 }", "-1.50e0"},
        {R"({"id":"on\u0065"})", R"("on\u0065")"},
        {R"({"id":{"a" : [1, 2]}})", R"({"a" : [1, 2]})"},
        {"\xEF\xBB\xBF {\"id\": true}", "true"},
        {R"({"m_id":"a\"}{[,:","x":[{"id":1},"]"],"id":2.50})", "2.50"},
        {R"({"id":")" + std::string(70, 'x') + "\"}", "\"" + std::string(60, 'x') + "..."},
        {R"({"id":"a)" + accents + "\"}", "\"a" + accents.substr(0, 58) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        jNextPorts read;
        const NumberChanges changes = ChangesOfTopRecord(c.text, read);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].key, "id");
        EXPECT_EQ(changes[0].written, c.written);
    }
}

// A tree handed in without the text it came from: the values are printed
// from the tree.
TEST(FieldCheck, TreeWithoutItsTextPrintsTheValues) {
    const jsontext::Tree tree = jsontext::Parse(R"({"id":-1e400,"list_next_port":[{"id":"one"}]})");
    jOutPort port;
    FieldObserver observer("port", {}, CheckDepth::kNumberChanges);
    port.readJson(tree.get(), false, &observer);
    const NumberChanges changes = observer.Finish("", tree.get()).changes;
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].written, "-inf");
    EXPECT_EQ(changes[1].key, "list_next_port[0].id");
    EXPECT_EQ(changes[1].written, R"("one")");
}

}  // namespace
