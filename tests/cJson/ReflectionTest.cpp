// The registry of reflected members and single-value conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cJson/TopoDocument.h"
#include "cJson/reflect/ReflectAttrMap.h"
#include "cJson/reflect/TextNumbers.h"
#include "entry/ExportModules.h"

namespace {

// One member for each type that is stored under its own name; the tests below reach them by these
// member names.
class Scalars : public JsonReflect {
public:
    REFLECT_FIELD(int, number);
    REFLECT_FIELD(bool, flag);
    REFLECT_FIELD(float, ratio);
    REFLECT_FIELD(double, precise);
    REFLECT_FIELD(string, text);
};

class Empty : public JsonReflect {};

// The memberless class sits between two ints, so that a walk which stopped at it, instead of
// passing over it, would lose "after".
class HoldsEmpty : public JsonReflect {
public:
    REFLECT_FIELD(int, before);
    REFLECT_OBJECT(Empty, nothing);
    REFLECT_FIELD(int, after);
};

// The result refers into attrs, so the list has to outlive it. That is why the tests keep the list
// in a variable before asking for an attribute by name.
const ReflectAttr& AttrNamed(const ReflectAttrs& attrs, const std::string& name) {
    for (const auto& attr : attrs)
        if (name == attr.name) return attr;
    // There is no attribute to return a reference to, so a wrong name ends the running test with
    // this text; gtest reports the exception as a failure.
    throw std::runtime_error("no attribute " + name);
}

// Copies the names into strings, so that comparing two lists compares their characters and not
// pointers.
std::vector<std::string> Names(const ReflectAttrs& attrs) {
    std::vector<std::string> names;
    for (const auto& attr : attrs) names.emplace_back(attr.name);
    return names;
}

TEST(Reflection, ListsMembersInDeclarationOrderWithStoredTypes) {
    jModule module;
    ReflectAttrs attrs = attrMap().getAttrs(&module);
    // The order is part of the expectation: a member added to jModule, or moved within it, has to
    // change in this list as well.
    EXPECT_EQ(Names(attrs), (std::vector<std::string>{"id", "token", "match_module_id", "standalone", "nid",
                                                      "level_num", "type", "tag_id", "interface_type", "rx_num",
                                                      "tx_num", "dsp_index", "list_port_rx", "list_port_tx"}));
    EXPECT_STREQ(AttrNamed(attrs, "id").type, "string");
    EXPECT_STREQ(AttrNamed(attrs, "nid").type, "int");
    EXPECT_STREQ(AttrNamed(attrs, "list_port_rx").type, "object");

    // A list is itself a reflected class: its elements sit in a member called "vec", which is
    // reported as an object like other non-scalar members.
    JsonReflectList<int> ints;
    const ReflectAttrs listAttrs = attrMap().getAttrs(&ints);
    EXPECT_STREQ(AttrNamed(listAttrs, "vec").type, "object");
    TopoDocument document;
    const ReflectAttrs documentAttrs = attrMap().getAttrs(&document);
    EXPECT_STREQ(AttrNamed(documentAttrs, "contents").type, "object");
}

TEST(Reflection, SecondObjectLeavesTheListUnchanged) {
    Scalars first;
    ReflectAttrs before = attrMap().getAttrs(&first);
    Scalars second;
    ReflectAttrs after = attrMap().getAttrs(&second);
    // Stops here on different sizes, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // Attributes hold offsets and not addresses, so what was listed for one object has to fit
        // another of the same class.
        EXPECT_EQ(before[i].offset, after[i].offset);
        EXPECT_STREQ(before[i].name, after[i].name);
        EXPECT_STREQ(before[i].type, after[i].type);
    }
}

TEST(Reflection, ClassWithoutMembersIsNotReflected) {
    Empty empty;
    EXPECT_TRUE(attrMap().getAttrs(&empty).empty());
    HoldsEmpty holder;
    // A member whose class lists nothing gets no attribute of its own, and its neighbours keep
    // their order.
    EXPECT_EQ(Names(attrMap().getAttrs(&holder)), (std::vector<std::string>{"before", "after"}));
}

// The five scalar names map to themselves and the other texts here to "object". The match is
// exact: "Int" with a capital is an object, not an int.
TEST(Reflection, StoredTypeTexts) {
    const struct {
        const char* declared;
        const char* stored;
    } cases[] = {{"int", "int"},       {"bool", "bool"},   {"float", "float"},        {"double", "double"},
                 {"string", "string"}, {"T", "object"},    {"vector<int>", "object"}, {"Int", "object"},
                 {"JsonReflectList<jModule>", "object"}};
    for (const auto& c : cases) EXPECT_STREQ(ReflectAttrMap::storedType(c.declared), c.stored) << c.declared;
}

TEST(Reflection, GetValueTexts) {
    Scalars s;
    s.number = -5;
    s.ratio = 1.5f;
    s.flag = false;
    // Below half of the sixth decimal, so the text becomes 0.000000. Floats and doubles are
    // written with six decimals, which means that a value read back from its text can differ from
    // the one stored.
    s.precise = 0.0000004;
    s.text = "abc";
    ReflectAttrs attrs = attrMap().getAttrs(&s);
    EXPECT_EQ(AttrNamed(attrs, "number").getValue(&s), "-5");
    EXPECT_EQ(AttrNamed(attrs, "ratio").getValue(&s), "1.500000");
    EXPECT_EQ(AttrNamed(attrs, "flag").getValue(&s), "false");
    EXPECT_EQ(AttrNamed(attrs, "precise").getValue(&s), "0.000000");
    EXPECT_EQ(AttrNamed(attrs, "text").getValue(&s), "abc");
    jOutPort port;
    const ReflectAttrs portAttrs = attrMap().getAttrs(&port);
    // An object member has no single-value text, so it gives an empty one.
    EXPECT_EQ(AttrNamed(portAttrs, "list_next_port").getValue(&port), "");
}

// The result tells whether the member takes text at all, not whether the text made sense: "true"
// given to an int returns true and stores 0.
TEST(Reflection, SetValueRules) {
    struct Case {
        const char* member;
        const char* text;
        bool result;
        std::string expected;  // getValue afterwards
    };
    // Numbers are read up to the first character that does not fit, so "12.9" gives 12 and "  -3x"
    // gives -3; beyond the range an int stops at its nearest end and a float becomes inf. A bool
    // is true only for the word "true" in any case, so "1" gives false. Empty text leaves the int
    // at 7 but does clear the string.
    const Case cases[] = {
        {"number", "", true, "7"},         // empty text leaves the int
        {"number", "12.9", true, "12"},    {"number", "  -3x", true, "-3"},
        {"number", "true", true, "0"},     {"number", "99999999999", true, "2147483647"},
        {"number", "-99999999999", true, "-2147483648"},
        {"flag", "TrUe", true, "true"},    {"flag", "yes", true, "false"},
        {"flag", "1", true, "false"},      {"ratio", "2", true, "2.000000"},
        {"ratio", "1e300", true, "inf"},   {"text", "", true, ""},
        {"text", "x y", true, "x y"},
    };
    for (const auto& c : cases) {
        // A fresh object for each row, with values that are neither zero nor empty, so that a
        // member left alone can be told from one that was reset.
        Scalars s;
        s.number = 7;
        s.text = "old";
        const ReflectAttrs attrs = attrMap().getAttrs(&s);
        const ReflectAttr& attr = AttrNamed(attrs, c.member);
        EXPECT_EQ(attr.setValue(&s, c.text), c.result) << c.member << " <- " << c.text;
        EXPECT_EQ(attr.getValue(&s), c.expected) << c.member << " <- " << c.text;
    }
    Scalars s;
    const ReflectAttrs scalarAttrs = attrMap().getAttrs(&s);
    // A null text is refused, unlike an empty one, which returns true.
    EXPECT_FALSE(AttrNamed(scalarAttrs, "number").setValue(&s, nullptr));
    jOutPort port;
    const ReflectAttrs portAttrs = attrMap().getAttrs(&port);
    // Refused for the member's type and not for the text, since [] is well-formed JSON for a list.
    EXPECT_FALSE(AttrNamed(portAttrs, "list_next_port").setValue(&port, "[]"));
}

TEST(TextNumbers, IntReadsLikeAtoiAndSaturates) {
    // Only one sign is read, so "--1" gives 0, and leading zeros do not count towards overflow.
    // The least int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"42", 42},           {" \t\n+17z", 17},         {"-0", 0},
                 {"--1", 0},           {"x", 0},                  {"", 0},
                 {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1},
                 {"-2147483649", -2147483647 - 1}, {"000000000000000000000000123", 123}};
    for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

TEST(TextNumbers, FormatTextNeverCuts) {
    std::string longId(1000, 'm');
    // The 1000 characters of the id and the two brackets.
    EXPECT_EQ(FormatText("<%s>", longId.c_str()).size(), 1002u);
}

// The messages' own formats are written without the C library; every format
// gives what snprintf gives, the plain ones and those left to it alike.
TEST(TextNumbers, FormatTextAsSnprintf) {
    // Each format takes the text first (where it has one), then the two numbers.
    const struct {
        // All rows pass the same three arguments, and those a format does not use are ignored. A
        // format whose first conversion was %d would be handed the text pointer, so a new row
        // needs its %s first or no conversion at all.
        const char* format;
        const char* text;
        int first;
        int second;
    } cases[] = {
        {"module %s[%d] dispatched to DSP %d.\n", "m1", 7, 0},  // a message of the log
        {"%s%d|%d", "", 2147483647, -2147483647 - 1},                     // the ends of int
        {"%s%d %d", "", 0, -1},
        {"100%% of %s%d%d", "x", 10, -10},                                 // %% and conversions side by side
        {"%s", "", 0, 0},                                                 // empty text
        {"", "", 0, 0},                                                   // empty format
        {"no conversion", "", 0, 0},
        {"%-3s[%5d]|%02d", "ab", 42, 3},                                  // width and flags: the C library's
        {"%s%x %u", "", 255, 7},                                          // other conversions: the C library's
        {"%.1s%d", "abc", 9, 0},                                          // precision: the C library's
    };
    for (const auto& c : cases) {
        // snprintf cuts at this size and FormatText does not, so a row has to format to fewer than
        // 256 characters for the two to agree.
        char expected[256];
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
        std::snprintf(expected, sizeof expected, c.format, c.text, c.first, c.second);
        EXPECT_EQ(FormatText(c.format, c.text, c.first, c.second), expected) << c.format;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }
    // A text longer than the first guess of the C library's path.
    const std::string longId(300, 'q');
    // The expected text is joined from strings, as its 304 characters would not fit the buffer
    // used for the rows above.
    EXPECT_EQ(FormatText("<%s|%d>", longId.c_str(), 5), "<" + longId + "|5>");
}

}  // namespace
