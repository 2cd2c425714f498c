// A small option parser for the subcommands: long options with a value
// ("--name VALUE" or "--name=VALUE"), flags, one-letter aliases, and
// positional arguments; "--" ends the options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace cli {

struct OptionSpec {
    std::string name;      // long name without the dashes, e.g. "product"
    char alias = 0;        // one-letter alias, e.g. 'o' for -o, or 0
    bool takesValue = false;
    // The values a completion offers, "|"-separated ("auto|always|never"); null: any.
    const char* choices = nullptr;
};

struct ParsedArgs {
    std::vector<std::string> positionals;
    std::map<std::string, std::string> values;  // options with a value, by long name
    std::set<std::string> flags;                // options without a value, by long name

    bool Has(const std::string& name) const { return values.count(name) > 0 || flags.count(name) > 0; }
    std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// False with a one-line problem for an unknown option, a missing value, a
// value given to a flag, or an option given twice.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& known, ParsedArgs& parsed,
               std::string& problem);


// Whole-text decimal integer within the range of int: optional sign, digits,
// nothing else.
bool ParseInt(const std::string& text, int& value);

}  // namespace cli
