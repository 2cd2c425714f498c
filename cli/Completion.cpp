// mervane completion: the completion scripts of bash, zsh and fish, made
// from the command table, so that a new command or option is offered as soon
// as its row names it.
#include <string>
#include <vector>

#include "Commands.h"

namespace cli {

namespace {

// Offered as the argument of the completion command. RunCompletion compares against its own
// literals and repeats the names in its messages, so a shell added here must be added there too.
const std::vector<std::string> kShells = {"bash", "zsh", "fish"};

// The words a command takes besides its options: help takes a command, and
// completion a shell.
std::vector<std::string> PositionalWords(const Command& command) {
    // Commands are matched by run function, not by name, so renaming a row keeps its words. An
    // empty result means no fixed words: the bash and zsh scripts then offer file names, and the
    // fish script gets no extra rule.
    if (command.run == RunHelp) {
        std::vector<std::string> names;
        for (const Command& other : CommandTable()) names.emplace_back(other.name);
        return names;
    }
    if (command.run == RunCompletion) return kShells;
    return {};
}

// Returns a copy, with a null options function read as an empty list, so the script builders can
// loop without a null check.
std::vector<OptionSpec> OptionsOf(const Command& command) {
    return command.options ? command.options() : std::vector<OptionSpec>{};
}

// "auto|always|never" -> "auto always never".
std::string Words(const char* choices) {
    // The choices must not be null, since a string is built from them; callers test option.choices
    // first.
    std::string words = choices;
    for (char& c : words)
        if (c == '|') c = ' ';
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Text inside single quotes of a shell: ' as '\''.
std::string SingleQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single-quoted shell string has no escape of its own, so the quote is closed, an escaped
    // one added and the string reopened: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string CommandNames() {
    std::vector<std::string> names;
    for (const Command& command : CommandTable()) names.emplace_back(command.name);
    return Joined(names);
}

// The script completes the first word from the command names. After that it picks the arm of the
// command and tries, in this order, the value of the option just before the cursor, the options if
// the word starts with a dash, then positional words or files.
std::string BashScript() {
    std::string script =
        "# bash completion for mervane, made by 'mervane completion bash' from the tool's command table\n"
        "_mervane() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=($(compgen -W \"" + CommandNames() + " --help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case \"${COMP_WORDS[1]}\" in\n";
    for (const Command& command : CommandTable()) {
        const std::vector<OptionSpec> options = OptionsOf(command);
        std::vector<std::string> flags;
        // Collects one case arm for each option that takes a value. An option named color with
        // alias c would give the pattern --color|-c.
        std::string values;
        for (const OptionSpec& option : options) {
            flags.push_back("--" + option.name);
            std::string names = "--" + option.name;
            if (option.alias) {
                flags.push_back(std::string("-") + option.alias);
                names += std::string("|-") + option.alias;
            }
            // The flag is already in the list by now, so an option without a value is still
            // offered, but the word after it completes as usual.
            if (!option.takesValue) continue;
            const std::string reply = option.choices ? "compgen -W \"" + Words(option.choices) + "\" -- \"$cur\""
                                                     : "compgen -f -- \"$cur\"";
            values += "                " + names + ") COMPREPLY=($(" + reply + ")); return ;;\n";
        }
        flags.push_back("--help");
        flags.push_back("-h");
        const std::vector<std::string> words = PositionalWords(command);
        script += "        " + std::string(command.name) + ")\n";
        // This case has to precede the dash test: its return keeps the replies for a value from
        // being overwritten below. It is left out when the command has no option with a value.
        if (!values.empty()) script += "            case \"$prev\" in\n" + values + "            esac\n";
        script += "            if [[ \"$cur\" == -* ]]; then\n"
                  "                COMPREPLY=($(compgen -W \"" + Joined(flags) + "\" -- \"$cur\"))\n";
        script += words.empty() ? "            else\n                COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                                : "            else\n                COMPREPLY=($(compgen -W \"" + Joined(words) +
                                      "\" -- \"$cur\"))\n";
        script += "            fi\n            ;;\n";
    }
    script += "    esac\n"
              "}\n"
              "complete -o filenames -F _mervane mervane\n";
    return script;
}

// zsh's _describe and _arguments take ':' as a separator.
std::string ZshText(const std::string& text) {
    // For example, "a: b" becomes "a\: b". Only the summary passes through here; the colon that
    // parts it from the command name must stay bare.
    std::string escaped;
    for (char c : text) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
    return escaped;
}

std::string ZshScript() {
    std::string script =
        "#compdef mervane\n"
        "# zsh completion for mervane, made by 'mervane completion zsh' from the tool's command table\n"
        "_mervane() {\n"
        "    local -a commands\n"
        "    commands=(\n";
    for (const Command& command : CommandTable())
        script += "        " + SingleQuoted(std::string(command.name) + ":" + ZshText(command.summary)) + "\n";
    // zsh counts words from 1 with mervane itself first, so 2 is the command's position, where the
    // bash script tests for 1.
    script += "    )\n"
              "    if (( CURRENT == 2 )); then\n"
              "        _describe 'command' commands\n"
              "        return\n"
              "    fi\n"
              "    case $words[2] in\n";
    for (const Command& command : CommandTable()) {
        script += "        " + std::string(command.name) + ")\n            _arguments";
        for (const OptionSpec& option : OptionsOf(command)) {
            std::string value;
            // With the choices auto|always|never the suffix is ":value:(auto always never)";
            // without choices _files completes the value.
            if (option.takesValue)
                value = option.choices ? ":value:(" + Words(option.choices) + ")" : ":value:_files";
            script += " " + SingleQuoted("--" + option.name + value);
            if (option.alias) script += " " + SingleQuoted(std::string("-") + option.alias + value);
        }
        script += " '--help' '-h'";
        const std::vector<std::string> words = PositionalWords(command);
        script += words.empty() ? " '*:file:_files'" : " " + SingleQuoted("*:word:(" + Joined(words) + ")");
        script += "\n            ;;\n";
    }
    // On first autoload the file's body runs as the function, so it must call the newly defined
    // _mervane itself for that first completion to offer anything.
    script += "    esac\n"
              "}\n"
              "_mervane \"$@\"\n";
    return script;
}

// Unlike the other two, this script defines no function: it is a flat list of rules, each with a
// condition on whether a command has been typed yet.
std::string FishScript() {
    std::string script =
        "# fish completion for mervane, made by 'mervane completion fish' from the tool's command table\n"
        "complete -c mervane -n __fish_use_subcommand -l help -d 'show the help'\n"
        "complete -c mervane -n __fish_use_subcommand -l version -d 'show the version'\n";
    for (const Command& command : CommandTable()) {
        const std::string name = command.name;
        script += "complete -c mervane -f -n __fish_use_subcommand -a " + name + " -d " +
                  SingleQuoted(command.summary) + "\n";
        const std::string when = "complete -c mervane -n '__fish_seen_subcommand_from " + name + "'";
        for (const OptionSpec& option : OptionsOf(command)) {
            std::string line = when;
            if (option.alias) line += std::string(" -s ") + option.alias;
            line += " -l " + option.name;
            // -x requires a value and rules out files, leaving the choices alone; -r -F requires
            // one and offers files.
            if (option.takesValue) line += option.choices ? " -x -a " + SingleQuoted(Words(option.choices)) : " -r -F";
            script += line + "\n";
        }
        script += when + " -s h -l help\n";
        const std::vector<std::string> words = PositionalWords(command);
        if (!words.empty()) script += when + " -f -a " + SingleQuoted(Joined(words)) + "\n";
    }
    return script;
}

}  // namespace

// Takes exactly one argument, spelled in lower case. Both usage errors return before any script
// text reaches io.out.
int RunCompletion(const std::vector<std::string>& args, Io& io) {
    if (args.size() != 1) return UsageError(io, "completion", "expects one shell: bash, zsh or fish");
    if (args[0] == "bash") {
        io.out << BashScript();
    } else if (args[0] == "zsh") {
        io.out << ZshScript();
    } else if (args[0] == "fish") {
        io.out << FishScript();
    } else {
        return UsageError(io, "completion", "no completion for '" + args[0] + "': bash, zsh or fish");
    }
    return kExitOk;
}

}  // namespace cli
