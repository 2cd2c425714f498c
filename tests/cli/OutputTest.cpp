/*
 * Checks the text the tool prints for a message, the choice of colour and the reading of numbers.
 * A message's level, code and raw text go through HumanLine for people and JsonLine for programs,
 * and a table row holds both expected results. UseColor is checked by a second table, from the
 * mode asked for and the facts of the environment. The tests share nothing but constant tables, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/Args.h"
#include "support/Output.h"

namespace {

// The name becomes the end of the test's name, so it must be unique in its table and hold no
// spaces or dashes, which GoogleTest refuses.
struct LineCase {
    const char* name;
    int level;
    int code;
    std::string text;
    std::string human;  // without colour
    std::string json;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase; without it a failure would dump the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// The two forms treat bad bytes differently: 0xFF stays as it is in the human line but becomes
// U+FFFD in JSON, one for each broken byte, so the five bytes of the overlong row give five. Line
// ends inside the text fold to one space in the human line, and the last one is dropped; JSON
// keeps them escaped.
const LineCase kLineCases[] = {
    {"Error", 1, 5, "open file a.json fail.\n", "error[5]: open file a.json fail.",
     R"({"level":"error","code":5,"text":"open file a.json fail.\n"})"},
    {"Warning", 0, 3, "module id m1 is not int the dsp resource file.\n",
     "warning[3]: module id m1 is not int the dsp resource file.",
     R"({"level":"warning","code":3,"text":"module id m1 is not int the dsp resource file.\n"})"},
    {"InfoHasNoCode", 2, 0, "Topo version 1.\n", "info: Topo version 1.",
     R"({"level":"info","code":0,"text":"Topo version 1.\n"})"},
    {"NoLineEnd", 1, 10, "dsp resource file unfound.", "error[10]: dsp resource file unfound.",
     R"({"level":"error","code":10,"text":"dsp resource file unfound."})"},
    {"SeveralLinesFoldIntoOne", 2, 0, "DSP 0 buffer number is 3.\r\nDSP 1 buffer number is 5.\n",
     "info: DSP 0 buffer number is 3. DSP 1 buffer number is 5.",
     R"({"level":"info","code":0,"text":"DSP 0 buffer number is 3.\r\nDSP 1 buffer number is 5.\n"})"},
    {"Empty", 2, 0, "", "info:", R"({"level":"info","code":0,"text":""})"},
    {"ControlBytesShownNotSent", 1, 3, "module \x1b[2Jx\x01\x7f unfound.\n", "error[3]: module \\x1b[2Jx\\x01\\x7f unfound.",
     R"({"level":"error","code":3,"text":"module \u001b[2Jx\u0001)" "\x7f" R"( unfound.\n"})"},
    {"QuotesAndBackslashes", 0, 0, "a \"b\" \\ c\t", "warning[0]: a \"b\" \\ c\t",
     R"({"level":"warning","code":0,"text":"a \"b\" \\ c\t"})"},
    {"Utf8KeptBrokenBytesReplaced", 1, 3, "module \xC3\xA9\xFF\xC3 unfound.",
     "error[3]: module \xC3\xA9\xFF\xC3 unfound.",
     R"({"level":"error","code":3,"text":"module )" "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD" R"( unfound."})"},
    {"OverlongAndSurrogateReplaced", 2, 0, "\xC0\xAF\xED\xA0\x80", "info: \xC0\xAF\xED\xA0\x80",
     R"({"level":"info","code":0,"text":")"
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" R"("})"},
    {"UnknownLevel", 7, 2, "x", "level 7[2]: x", R"({"level":"level 7","code":2,"text":"x"})"},
};

class MessageLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MessageLine, HumanAndJsonForms) {
    const LineCase& c = GetParam();
    EXPECT_EQ(cli::HumanLine(c.level, c.code, c.text, false), c.human);
    EXPECT_EQ(cli::JsonLine(c.level, c.code, c.text), c.json);
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageLine, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// The reset comes right after the colon, so the message text keeps the terminal's own colour.
TEST(MessageLineColour, OnlyTheLevelWordIsColoured) {
    EXPECT_EQ(cli::HumanLine(1, 5, "open file a fail.\n", true), "\x1b[1;31merror[5]:\x1b[0m open file a fail.");
    EXPECT_EQ(cli::HumanLine(0, 3, "w\n", true), "\x1b[1;33mwarning[3]:\x1b[0m w");
    EXPECT_EQ(cli::HumanLine(2, 0, "i\n", true), "\x1b[2minfo:\x1b[0m i");
}

struct ColourCase {
    const char* name;
    cli::ColorMode mode;
    cli::Environment environment;  // terminal, NO_COLOR, TERM=dumb
    bool colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

// NO_COLOR and a dumb terminal count in Auto mode alone: Always colours even into a pipe with both
// set.
const ColourCase kColourCases[] = {
    {"AutoOnTerminal", cli::ColorMode::Auto, {true, false, false}, true},
    {"AutoIntoPipe", cli::ColorMode::Auto, {false, false, false}, false},
    {"AutoWithNoColor", cli::ColorMode::Auto, {true, true, false}, false},
    {"AutoOnDumbTerminal", cli::ColorMode::Auto, {true, false, true}, false},
    {"AlwaysOverridesNoColor", cli::ColorMode::Always, {false, true, true}, true},
    {"NeverOnTerminal", cli::ColorMode::Never, {true, false, false}, false},
};

class Colour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colour, FollowsModeAndEnvironment) {
    EXPECT_EQ(cli::UseColor(GetParam().mode, GetParam().environment), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Cases, Colour, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

// The accepted values include the lowest int, and 2147483648 is one past the highest, so the range
// check is tested at its edges.
TEST(ParseInt, WholeDecimalWithinIntOnly) {
    int value = 0;
    EXPECT_TRUE(cli::ParseInt("14", value));
    EXPECT_EQ(value, 14);
    EXPECT_TRUE(cli::ParseInt("-2147483648", value));
    EXPECT_EQ(value, -2147483648);
    EXPECT_TRUE(cli::ParseInt("+7", value));
    EXPECT_EQ(value, 7);
    for (const char* bad : {"", "-", "1x", " 1", "1 ", "0x10", "2147483648", "99999999999999999999", "1.5"})
        EXPECT_FALSE(cli::ParseInt(bad, value)) << bad;
}

}  // namespace
