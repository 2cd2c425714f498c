// Reading and writing reflected records, lists and the topology document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "cJson/json/JsonElement.h"
#include "entry/ExportModules.h"

namespace {

// Whole values print without decimals, except that 1e60 takes an exponent. Fractions print with
// six decimals, or with an exponent when very small or very large, which can lose digits: 1e10 +
// 0.5 prints as 1.000000e+10.
TEST(JsonText, NumberRule) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {5.0, "5"},
        {-3.0, "-3"},
        {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648"},  // integral beyond int: "%.0f"
        {-4294967296.0, "-4294967296"},
        {1.5, "1.500000"},
        {0.0000004, "4.000000e-07"},
        {1e10 + 0.5, "1.000000e+10"},
        {1e60, "1.000000e+60"},
        {123456.789, "123456.789000"},
    };
    for (const auto& c : cases) {
        JsonElement number("0");
        number.setDouble(c.value);
        EXPECT_EQ(number.toString(), c.text) << c.value;
    }
}

TEST(JsonText, StringEscapes) {
    JsonElement text("0");
    text.setString(std::string("q\"b\\s\b\f\n\r\t\x01\x1f") + "\xc3\xa9/");
    EXPECT_EQ(text.toString(), "\"q\\\"b\\\\s\\b\\f\\n\\r\\t\\u0001\\u001f\xc3\xa9/\"");
}

// The texts fix key names, key order and default values, so adding, renaming or moving a reflected
// member of these records changes what is expected here.
TEST(JsonRecord, DefaultsWriteEveryKeyAndEmptyListsAsNull) {
    EXPECT_EQ(jRoutes().toString(), R"({"source":0,"dest":0})");
    EXPECT_EQ(jNextPorts().toString(), R"({"id":0,"m_id":""})");
    EXPECT_EQ(jOutPort().toString(), R"({"id":0,"bid":0,"phy_id":0,"int_type":0,"match_dsp_index":0,"list_next_port":null})");
    EXPECT_EQ(jModule().toString(),
              R"({"id":"","token":"","match_module_id":"","standalone":0,"nid":0,"level_num":0,"type":0,)"
              R"("tag_id":0,"interface_type":0,"rx_num":0,"tx_num":0,"dsp_index":0,"list_port_rx":null,)"
              R"("list_port_tx":null})");
    EXPECT_EQ(TopoDocument().toString(), R"({"contents":{"ipaddr":"","version":0,"list_topo":null}})");
}

struct ReadCase {
    const char* name;
    const char* json;
    bool result;
    const char* written;  // the record written back after reading into a fresh jNextPorts/jModule
};

// Numbers lose their fraction towards zero, so 3.9 gives 3 and -3.9 gives -3, and a value beyond
// int stops at the limit. A number read into a string member takes its six-decimal text, so 3
// becomes 3.000000.
TEST(JsonRecord, ReadingRules) {
    const ReadCase cases[] = {
        {"keys ignore case", R"({"ID":7,"M_Id":"m1"})", true, R"({"id":7,"m_id":"m1"})"},
        {"int from string", R"({"id":"3"})", true, R"({"id":3,"m_id":""})"},
        {"int from fraction", R"({"id":3.9})", true, R"({"id":3,"m_id":""})"},
        {"int from negative fraction", R"({"id":-3.9})", true, R"({"id":-3,"m_id":""})"},
        {"int from true", R"({"id":true})", true, R"({"id":0,"m_id":""})"},
        {"int from null keeps", R"({"id":null})", true, R"({"id":-1,"m_id":""})"},
        {"int saturates", R"({"id":1e300})", true, R"({"id":2147483647,"m_id":""})"},
        {"string from number", R"({"m_id":3})", true, R"({"id":-1,"m_id":"3.000000"})"},
        {"string from object", R"({"m_id":{"a":1}})", true, R"({"id":-1,"m_id":""})"},
        {"string from bool", R"({"m_id":false})", true, R"({"id":-1,"m_id":"false"})"},
        {"not json", "not json", true, R"({"id":-1,"m_id":""})"},
        {"top-level array", "[1]", false, R"({"id":-1,"m_id":""})"},
        {"trailing characters", R"({"id":4} trailing)", true, R"({"id":4,"m_id":""})"},
        {"byte-order mark", "\xEF\xBB\xBF{\"id\":5}", true, R"({"id":5,"m_id":""})"},
        {"unknown keys dropped", R"({"id":2,"comment":"x"})", true, R"({"id":2,"m_id":""})"},
        {"empty text", "", true, R"({"id":-1,"m_id":""})"},
    };
    for (const auto& c : cases) {
        jNextPorts record;
        // A start value other than the default separates a member left alone from one set to 0:
        // null keeps -1, while true writes 0.
        record.id = -1;
        // The result alone does not show that something was read: text that is not JSON and empty
        // text give true and leave the record alone, while a top-level array gives false.
        EXPECT_EQ(record.fromString(c.json), c.result) << c.name;
        EXPECT_EQ(record.toString(), c.written) << c.name;
    }
}

// Each level reads the text that its parent printed: a non-whole number above
// 1e9 is printed with %e on its way down and reads back rounded, while the
// record it was written in reads its own "%f" text.
TEST(JsonRecord, NestedNumbersPassThroughTheirText) {
    jNextPorts top;
    EXPECT_TRUE(top.fromString(R"({"id":1234567890.5})"));
    // Read directly by the top record, the number loses only its fraction.
    EXPECT_EQ(top.id, 1234567890);

    jModule module;
    EXPECT_TRUE(module.fromString(R"({"tag_id":5.7,"list_port_tx":[{"list_next_port":[{"id":1234567890.5}]}]})"));
    EXPECT_EQ(module.tag_id, 5);
    ASSERT_EQ(module.list_port_tx.getVec().size(), 1u);
    const auto& connections = module.list_port_tx.getVec()[0]->list_next_port.getVec();
    ASSERT_EQ(connections.size(), 1u);
    // On its way down the number was printed as 1.234568e+09, and that text reads back as
    // 1234568000.
    EXPECT_EQ(connections[0]->id, 1234568000);
}

// Below the top level a value reads as its printed text reads back: a number
// without JSON form is null there (the member keeps its value), while at the
// top level it reaches the member as its "%f" text; -0 keeps its sign only
// at the top level.
TEST(JsonRecord, ValuesWithoutJsonFormBelowTheTopLevel) {
    // 1e999 exceeds the range of double and is parsed as infinity, which JSON text cannot express.
    jModule top;
    EXPECT_TRUE(top.fromString(R"({"token":1e999,"id":-0,"tag_id":-1e999})"));
    EXPECT_EQ(top.token, "inf");
    EXPECT_EQ(top.id, "-0.000000");
    EXPECT_EQ(top.tag_id, 0);

    jTopo nested;
    nested.id = "kept";
    EXPECT_TRUE(nested.fromString(
        R"({"buffer_num":[1e999,-0,2.5],"list_module":[{"token":1e999,"id":-0,"tag_id":-1e999}]})"));
    // The infinite item became null and reads as 0, -0 reads as 0 and 2.5 is cut to 2; no item is
    // dropped, so positions hold.
    EXPECT_EQ(nested.buffer_num.getVec(), (std::vector<int>{0, 0, 2}));
    ASSERT_EQ(nested.list_module.getVec().size(), 1u);
    const jModule& module = *nested.list_module.getVec()[0];
    EXPECT_EQ(module.token, "");
    // Printing the list item turned -0 into 0, so the sign seen at the top level is gone.
    EXPECT_EQ(module.id, "0.000000");
    EXPECT_EQ(module.tag_id, 0);

    JsonReflectList<int> ints;
    EXPECT_TRUE(ints.fromString("[1e999,-1e999]"));
    // In a list read from the top level the infinities are still numbers and stop at the int
    // limits, unlike the 1e999 in buffer_num above, which gives 0.
    EXPECT_EQ(ints.getVec(), (std::vector<int>{2147483647, -2147483647 - 1}));

    // An item without JSON form reads as a record of default values.
    JsonReflectList<jNextPorts> items;
    EXPECT_TRUE(items.fromString(R"([1e999,{"id":4}])"));
    ASSERT_EQ(items.getVec().size(), 2u);
    EXPECT_EQ(items.getVec()[1]->id, 4);
    // A finite number is valid JSON but not an object, so unlike 1e999 it makes the list fail.
    EXPECT_FALSE(items.fromString("[1]"));
}

// Keys of one class that differ only in letter case: the later member is
// written onto the earlier key.
class CaseSharedKeys : public JsonReflect {
public:
    REFLECT_FIELD(int, Id);
    REFLECT_FIELD(int, count);
    REFLECT_FIELD(string, ID);
};

TEST(JsonRecord, KeysSharedIgnoringCaseWriteOnce) {
    CaseSharedKeys record;
    record.Id = 3;
    record.count = 2;
    record.ID = "x";
    // The shared key keeps the spelling and place of Id, which is declared first, but carries the
    // value of ID.
    EXPECT_EQ(record.toString(), R"({"Id":"x","count":2})");
    CaseSharedKeys read;
    // One key fills both members, each converting the same value to its own type.
    EXPECT_TRUE(read.fromString(R"({"id":"7"})"));
    EXPECT_EQ(read.Id, 7);
    EXPECT_EQ(read.ID, "7");
}

TEST(JsonRecord, FailingListStopsTheRead) {
    jModule module;
    // Members are read in the order of their declaration, not of the text. The read stops at
    // list_port_rx, which gets an object instead of an array, although list_port_tx comes earlier
    // in the text.
    EXPECT_FALSE(module.fromString(R"({"id":"a","list_port_tx":[{"id":4}],"list_port_rx":{"id":1},"dsp_index":2})"));
    EXPECT_EQ(module.id, "a");
    EXPECT_EQ(module.dsp_index, 2);  // declared before the failing list
    EXPECT_TRUE(module.list_port_rx.getVec().empty());
    EXPECT_TRUE(module.list_port_tx.getVec().empty());  // declared after it: never read
}

TEST(JsonRecord, CopyFromCopiesValuesAndLists) {
    jOutPort source;
    source.id = 3;
    source.bid = 8;
    auto next = std::make_shared<jNextPorts>();
    next->m_id = "b";
    source.list_next_port.getVec().push_back(next);
    jOutPort copy;
    ASSERT_TRUE(copy.copyFrom(source));
    EXPECT_EQ(copy.toString(), source.toString());
    // The list holds shared pointers, so this change would reach the source if copyFrom had copied
    // the pointers instead of the records.
    copy.list_next_port.getVec()[0]->m_id = "changed";
    EXPECT_EQ(next->m_id, "b");
}

TEST(JsonList, ReadingAppendsAndRejectsScalars) {
    JsonReflectList<jNextPorts> list;
    ASSERT_TRUE(list.fromString(R"([{"id":1},{"id":2}])"));
    // A second read adds to the list instead of replacing it: 2 and then 3 items give 5, in
    // reading order.
    ASSERT_TRUE(list.fromString(R"([{"id":3},{"id":4},{"id":5}])"));
    ASSERT_EQ(list.getVec().size(), 5u);
    EXPECT_EQ(list.getVec()[0]->id, 1);
    EXPECT_EQ(list.getVec()[4]->id, 5);

    JsonReflectList<jNextPorts> withNull;
    ASSERT_TRUE(withNull.fromString("[null]"));
    ASSERT_EQ(withNull.getVec().size(), 1u);
    // A null item still takes a place in the list, as a record of default values.
    EXPECT_EQ(withNull.getVec()[0]->toString(), jNextPorts().toString());

    // A failing item ends the read but keeps the items before it, so the list with "x" in the
    // middle holds 1 record. Empty text fails for a list, although a record accepts it.
    const struct {
        const char* json;
        bool result;
        size_t size;
    } cases[] = {{"[1]", false, 0}, {R"([{"id":1},"x",{"id":2}])", false, 1}, {"null", true, 0},
                 {"garbage", true, 0}, {"{}", false, 0}, {"", false, 0}, {"[]", true, 0}};
    for (const auto& c : cases) {
        JsonReflectList<jNextPorts> l;
        EXPECT_EQ(l.fromString(c.json), c.result) << c.json;
        EXPECT_EQ(l.getVec().size(), c.size) << c.json;
    }
}

TEST(JsonList, IntListsAndEmptyText) {
    JsonReflectList<int> ints;
    // Each item is converted by itself, and those without an integer reading, here null, true and
    // the inner array, give 0, so the list keeps its length.
    ASSERT_TRUE(ints.fromString(R"([3,4.9,"5",null,true,[1]])"));
    EXPECT_EQ(ints.getVec(), (std::vector<int>{3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(ints.toString(), "[3,4,5,0,0,0]");
    // By itself an empty list prints as empty text, not as []; inside a record it is written as
    // null.
    EXPECT_EQ(JsonReflectList<int>().toString(), "");
    EXPECT_EQ(JsonReflectList<jModule>().toString(), "");
}

TEST(JsonDocument, ReadsAndWritesTheSchema) {
    // Mixes the reading rules in one document: keys in other letter case, a count given as a
    // string, an unknown key and an empty list.
    const std::string input =
        R"({"CONTENTS":{"version":2,"ipaddr":"10.0.0.1","list_topo":[{"id":"t","buffer_num":[],)"
        R"("list_module":[{"id":"A","Type":1,"rx_num":"2","comment":"dropped","list_port_tx":[{"id":0,)"
        R"("list_next_port":[{"id":0,"m_id":"B"}]}]},{"id":"B","type":16,"list_port_rx":[{"id":0}]}]}]}})";
    TopoDocument document;
    ASSERT_TRUE(document.fromString(input));
    // Missing members come back with their defaults and the empty buffer_num as null. The rx_num
    // of module A stays 2 although it has no input list, so counts are not derived from the lists.
    EXPECT_EQ(document.toString(),
              R"({"contents":{"ipaddr":"10.0.0.1","version":2,"list_topo":[{"id":"t","buffer_num":null,)"
              R"("list_module":[{"id":"A","token":"","match_module_id":"","standalone":0,"nid":0,"level_num":0,)"
              R"("type":1,"tag_id":0,"interface_type":0,"rx_num":2,"tx_num":0,"dsp_index":0,"list_port_rx":null,)"
              R"("list_port_tx":[{"id":0,"bid":0,"phy_id":0,"int_type":0,"match_dsp_index":0,"list_next_port":)"
              R"([{"id":0,"m_id":"B"}]}]},{"id":"B","token":"","match_module_id":"","standalone":0,"nid":0,)"
              R"("level_num":0,"type":16,"tag_id":0,"interface_type":0,"rx_num":0,"tx_num":0,"dsp_index":0,)"
              R"("list_port_rx":[{"id":0,"loop_checked":0,"bid":0,"phy_id":0,"int_type":0,"match_dsp_index":0}],)"
              R"("list_port_tx":null}],"list_route":null}]}})");
}

TEST(JsonDocument, MalformedListDropsTheTopology) {
    TopoDocument document;
    // The object given for list_port_tx fails module b, and the failure passes up through
    // list_module, so the topology is dropped together with the valid module a.
    EXPECT_FALSE(document.fromString(
        R"({"contents":{"version":3,"list_topo":[{"list_module":[{"id":"a"},{"id":"b","list_port_tx":{}}]}]}})"));
    // Declared before list_topo, so it was read before the failure.
    EXPECT_EQ(document.contents.version, 3);
    EXPECT_TRUE(document.contents.list_topo.getVec().empty());

    // A missing contents key is accepted and leaves the defaults, while contents of the wrong
    // kind, as in the last case, fails the read.
    TopoDocument noContents;
    EXPECT_TRUE(noContents.fromString(R"({"other":1})"));
    EXPECT_EQ(noContents.toString(), TopoDocument().toString());
    TopoDocument contentsNotObject;
    EXPECT_FALSE(contentsNotObject.fromString(R"({"contents":[1]})"));
}

TEST(JsonElementHandle, SharesTheTree) {
    JsonElement child;
    {
        JsonElement root(R"({"a":{"b":[1,2,3]}})");
        // The handle must keep the tree alive by itself, because root is destroyed at the end of
        // this block. The lookup of A also finds the key a.
        child = root.get("A").get("b");
    }
    EXPECT_EQ(child.size(), 3);
    EXPECT_EQ(child.get(2).asInt(), 3);
    // An index past the end or below zero gives a null element instead of failing.
    EXPECT_TRUE(child.get(3).isNull());
    EXPECT_TRUE(child.get(-1).isNull());
}

// The second entry repeats type 8 with other values, so the checks show that it neither replaces
// the first entry nor is merged into it.
TEST(ResourceFile, FirstEntryOfATypeWins) {
    ExportModules catalogue;
    ASSERT_TRUE(catalogue.fromString(
        R"({"modules":[{"module_type":8,"cpu_ulitity":2.5,"multiChannel":1,"level_num":3},)"
        R"({"module_type":8,"cpu_ulitity":9,"level_num":9}]})"));
    const ModuleEntry* entry = FindModuleEntry(&catalogue, 8);
    ASSERT_NE(entry, nullptr);
    EXPECT_FLOAT_EQ(entry->cpu_ulitity, 2.5f);
    EXPECT_EQ(entry->multiChannel, 1);
    EXPECT_EQ(entry->level_num, 3);
    // An unknown type and a null catalogue both give null, so a caller has to test the result
    // before using it.
    EXPECT_EQ(FindModuleEntry(&catalogue, 9), nullptr);
    EXPECT_EQ(FindModuleEntry(nullptr, 8), nullptr);
}

}  // namespace
