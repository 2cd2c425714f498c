// mervane schema: prints the JSON Schema of a file kind. The kept copies in
// schemas/ are this output; a test compares them.

#include <vector>

#include "Args.h"
#include "Commands.h"
#include "tools/ToolCommands.h"
#include "api/Documents.h"

namespace cli::tools {

namespace {

const char kSchemaHelp[] =
    "Usage: mervane schema topology|resource\n"
    "\n"
    "Prints the JSON Schema (draft 2020-12) of the topology document or of the\n"
    "DSP resource file: the canonical form that the tools write, with every key\n"
    "as the tools spell it, the kind of each value, lists as an array or null,\n"
    "and no other keys (a \"$schema\" key is allowed at the top level). No key is\n"
    "required: a missing key reads as its default. The reader also accepts\n"
    "what the schema refuses (another key case, another kind, an unknown key);\n"
    "'mervane validate' names each such place.\n"
    "\n"
    "Options:\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 success, 2 usage error.\n";

}  // namespace

int SchemaCommand(const std::vector<std::string>& args, Io& io) {
    if (AsksForHelp(args)) {
        io.out << kSchemaHelp;
        return kExitOk;
    }
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, {}, parsed, problem)) return UsageError(io, "schema", problem);
    if (parsed.positionals.size() != 1)
        return UsageError(io, "schema", "expects one file kind: topology or resource");
    const std::string text = api::SchemaOf(parsed.positionals[0]);
    if (text.empty())
        return UsageError(io, "schema", "unknown file kind '" + parsed.positionals[0] + "' (topology or resource)");
    io.out << text;
    return kExitOk;
}

}  // namespace cli::tools
