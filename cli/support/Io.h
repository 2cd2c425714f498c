// What every command of the tool works with: its exit codes, the streams and
// environment of the process, and the form of a usage error.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cli {

// Exit codes of the tool.
enum ExitCode : int {
    kExitOk = 0,       // the work succeeded
    kExitFailure = 1,  // the work ran and failed (a call returned -1, an error-level message came)
    kExitUsage = 2,    // the command line was wrong; nothing ran
};

// What the tool learns from the process it runs in; the tests fill it in.
struct Environment {
    bool stdoutIsTerminal = false;  // and shows colour: on Windows a console with escape sequences on
    bool noColor = false;       // NO_COLOR is set to a non-empty value
    bool dumbTerminal = false;  // TERM is "dumb"
};

// What a command leaves to the end of the process instead of freeing it: a
// compile of a large topology holds hundreds of megabytes in small blocks,
// and freeing them one by one takes time when the process ends right after
// and the system takes its memory back at once. The process's main holds
// it and ends without freeing it.
class Leftovers {
public:
    template <typename T>
    void Keep(T&& value) {
        kept.push_back(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
    }
    bool Empty() const { return kept.empty(); }

private:
    std::vector<std::shared_ptr<const void>> kept;
};

struct Io {
    std::ostream& out;  // results and messages
    std::ostream& err;  // usage errors and failures of the tool itself
    Environment environment;
    std::istream* in = nullptr;  // standard input, for `-`; null: none
    // Where a command may leave what it no longer needs; null (the tests,
    // which run many commands in one process): it frees everything itself.
    Leftovers* leftovers = nullptr;
};

// Moves value to the process's leftovers when there are any; otherwise it
// stays where it is and goes as usual.
template <typename T>
void LeaveToProcessEnd(Io& io, T&& value) {
    static_assert(!std::is_lvalue_reference_v<T>, "a value moved away");
    if (io.leftovers) io.leftovers->Keep(std::forward<T>(value));
}

// Reports a usage error on err in the form every subcommand uses and returns
// kExitUsage. command may be empty for the tool as a whole.
int UsageError(Io& io, const std::string& command, const std::string& problem);

}  // namespace cli
