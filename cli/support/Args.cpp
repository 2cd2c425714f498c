/*
 * Sorts a command's arguments into flags, option values and positionals against a list of known
 * options, and reads whole numbers strictly. ParseArgs walks the arguments once, looks each option
 * up by long name or one-letter alias, and stores it under its long name, so later lookups do not
 * depend on the spelling used. The first problem ends the walk with false and can leave parsed
 * partly filled.
 */
#include "support/Args.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace cli {

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& known, const std::string& name) {
    for (const OptionSpec& option : known)
        if (option.name == name) return &option;
    return nullptr;
}

const OptionSpec* FindAlias(const std::vector<OptionSpec>& known, char alias) {
    for (const OptionSpec& option : known)
        if (option.alias != 0 && option.alias == alias) return &option;
    return nullptr;
}

}  // namespace

std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& known, ParsedArgs& parsed,
               std::string& problem) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // "-" alone is a positional (a path a user may mean literally).
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* option = nullptr;
        std::string shown = arg;
        std::string inlineValue;
        bool hasInlineValue = false;
        if (arg[1] == '-') {
            std::string name = arg.substr(2);
            const size_t equals = name.find('=');
            // Cut at the first "=", so "--out=a=b" has the value "a=b". "--out=" gives an empty
            // value that still counts as given, and the next argument is not taken.
            if (equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                hasInlineValue = true;
                name.resize(equals);
                shown = "--" + name;
            }
            option = FindLong(known, name);
        } else if (arg.size() == 2) {
            // A longer word such as "-ab" is looked up nowhere and ends as an unknown option.
            option = FindAlias(known, arg[1]);
        }
        if (!option) {
            problem = "unknown option '" + shown + "'";
            return false;
        }
        if (parsed.Has(option->name)) {
            problem = "option '--" + option->name + "' given twice";
            return false;
        }
        if (!option->takesValue) {
            if (hasInlineValue) {
                problem = "option '--" + option->name + "' takes no value";
                return false;
            }
            parsed.flags.insert(option->name);
            continue;
        }
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) {
                problem = "option '" + shown + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, even "--" or one with a leading
            // dash.
            inlineValue = args[++i];
        }
        parsed.values[option->name] = inlineValue;
    }
    return true;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size()) return false;
    // strtoll would skip leading spaces and stop quietly at other text, so "12a" has to be turned
    // down here.
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // 2147483648 fits long long but not a 32-bit int; value is left untouched on failure.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace cli
