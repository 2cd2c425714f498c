/*
 * Splits a command line into flags, option values and positionals according to a list of option
 * specs, and converts whole texts to int. ParseArgs walks the arguments once, finds each option's
 * spec by long name or one-letter alias, and files the result under the long name, which is also
 * the name to pass to ParsedArgs::Value. The first problem stops the walk with a message and
 * false.
 */
#include "Args.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace cli {

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name) {
    for (const OptionSpec& spec : specs)
        if (spec.name == name) return &spec;
    return nullptr;
}

// An alias of 0 marks a spec that has only a long name.
const OptionSpec* FindAlias(const std::vector<OptionSpec>& specs, char alias) {
    for (const OptionSpec& spec : specs)
        if (spec.alias != 0 && spec.alias == alias) return &spec;
    return nullptr;
}

}  // namespace

// The fallback applies only when the option is absent: "--name=" stores an empty text, and that is
// returned.
std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

// Nothing clears parsed first, and after a failure it keeps what was read before the problem.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& parsed,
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

        const OptionSpec* spec = nullptr;
        std::string shown = arg;
        std::string inlineValue;
        bool hasInlineValue = false;
        if (arg[1] == '-') {
            std::string name = arg.substr(2);
            // Only the first '=' splits, so "--output=a=b" gives the value "a=b".
            const size_t equals = name.find('=');
            if (equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                hasInlineValue = true;
                name.resize(equals);
                shown = "--" + name;
            }
            spec = FindLong(specs, name);
        } else if (arg.size() == 2) {
            // Aliases stand alone: "-qv" and "-ofile" find no spec and are refused as unknown.
            spec = FindAlias(specs, arg[1]);
        }
        if (!spec) {
            problem = "unknown option '" + shown + "'";
            return false;
        }
        // Both spellings share the long name, so "-o a --output b" counts as given twice.
        if (parsed.Has(spec->name)) {
            problem = "option '--" + spec->name + "' given twice";
            return false;
        }
        if (!spec->takesValue) {
            if (hasInlineValue) {
                problem = "option '--" + spec->name + "' takes no value";
                return false;
            }
            parsed.flags.insert(spec->name);
            continue;
        }
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) {
                problem = "option '" + shown + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "-1", "-" and even "--" can be
            // values.
            inlineValue = args[++i];
        }
        parsed.values[spec->name] = inlineValue;
    }
    return true;
}

// Allows one sign followed by digits alone. The loop refuses what strtoll would let through, such
// as leading spaces or a tail after the number. "2147483648" fails the int range where int has 32
// bits, and value is unchanged on failure.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace cli
