// The manual page docs/mervane.1 keeps up with the tool: every command that
// `mervane --help` lists has a subsection of its own, and every option that
// the command's --help lists is named in that subsection. The lists are read
// from the tool's own help, so a new command or option without its page
// fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "support/TestSupport.h"

namespace {

std::string HelpOf(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::Io io{out, err, {}};
    EXPECT_EQ(cli::RunCli(args, io), cli::kExitOk) << err.str();
    return out.str();
}

// The lines of text after the heading line, up to the first empty line.
std::vector<std::string> Block(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        if (line == heading) inside = true;
    }
    return lines;
}

// "  compile   compile a topology ..." gives "compile".
std::vector<std::string> ListedCommands() {
    std::vector<std::string> names;
    for (const std::string& line : Block(HelpOf({"--help"}), "Commands:")) {
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
}

// The options an option line of --help starts with: "  -o, --output FILE"
// gives -o and --output. --help itself is the page's general option.
std::vector<std::string> OptionsOfLine(const std::string& line) {
    std::vector<std::string> options;
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start < 2 || line[start] != '-') return options;
    size_t at = start;
    while (at < line.size() && line[at] == '-') {
        size_t end = line.find_first_of(" ,=[", at);
        if (end == std::string::npos) end = line.size();
        options.push_back(line.substr(at, end - at));
        at = end;
        if (line.compare(at, 3, ", -") != 0) break;
        at += 2;
    }
    return options;
}

std::vector<std::string> ListedOptions(const std::string& command) {
    std::vector<std::string> options;
    for (const std::string& line : Block(HelpOf({command, "--help"}), "Options:")) {
        for (const std::string& option : OptionsOfLine(line)) {
            if (option != "-h" && option != "--help") options.push_back(option);
        }
    }
    return options;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The page as a reader sees its words: font changes dropped, escaped minus
// signs and backslashes plain.
std::string PlainRoff(std::string text) {
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) ReplaceAll(text, font, "");
    ReplaceAll(text, "\\&", "");
    ReplaceAll(text, "\\-", "-");
    ReplaceAll(text, "\\e", "\\");
    return text;
}

// Text of each ".SS NAME" subsection, up to the next subsection or section.
std::map<std::string, std::string> Subsections(const std::string& page) {
    std::map<std::string, std::string> sections;
    std::istringstream in(page);
    std::string* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SS ", 0) == 0) {
            current = &sections[line.substr(4)];
        } else if (line.rfind(".SH", 0) == 0) {
            current = nullptr;
        } else if (current) {
            *current += PlainRoff(line) + "\n";
        }
    }
    return sections;
}

// Whether text names option as a word of its own (-o is not in --output).
bool NamesOption(const std::string& text, const std::string& option) {
    const auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const size_t after = at + option.size();
        if ((at == 0 || !isNamePart(text[at - 1])) && (after == text.size() || !isNamePart(text[after])))
            return true;
    }
    return false;
}

TEST(ManPage, NamesEveryCommandAndOptionOfTheHelp) {
    const std::string page = testsupport::ReadFile(testsupport::SourceDir() / "docs" / "mervane.1");
    ASSERT_FALSE(page.empty()) << "docs/mervane.1 is missing";
    const std::map<std::string, std::string> sections = Subsections(page);
    const std::vector<std::string> commands = ListedCommands();
    ASSERT_FALSE(commands.empty()) << "no command in the output of mervane --help";
    for (const std::string& command : commands) {
        const auto section = sections.find(command);
        if (section == sections.end()) {
            ADD_FAILURE() << "docs/mervane.1 has no subsection \".SS " << command << "\"";
            continue;
        }
        for (const std::string& option : ListedOptions(command))
            EXPECT_TRUE(NamesOption(section->second, option))
                << "the subsection of " << command << " in docs/mervane.1 does not name " << option;
    }
}

TEST(ManPage, OptionNamesMatchAsWholeWords) {
    EXPECT_TRUE(NamesOption("-o FILE, --output FILE", "-o"));
    EXPECT_TRUE(NamesOption("--color=WHEN", "--color"));
    EXPECT_FALSE(NamesOption("--output FILE", "-o"));
    EXPECT_FALSE(NamesOption("--json-lines", "--json"));
    EXPECT_EQ(PlainRoff(R"(.BI \-\-color= \fIWHEN\fP)"), ".BI --color= WHEN");
}

}  // namespace
