// mervane schema: prints the JSON Schema of a file kind. The kept copies in
// schemas/ are this output; a test compares them.
#include <string>
#include <vector>

#include "api/Documents.h"
#include "support/Args.h"
#include "support/CommandOptions.h"
#include "tools/ToolCommands.h"

namespace cli::tools {

int SchemaCommand(const std::vector<std::string>& args, Io& io) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, SchemaOptionSpecs(), parsed, problem)) return UsageError(io, "schema", problem);
    if (parsed.positionals.size() != 1)
        return UsageError(io, "schema", "expects one file kind: topology or resource");
    const std::string text = api::SchemaOf(parsed.positionals[0]);
    if (text.empty())
        return UsageError(io, "schema", "unknown file kind '" + parsed.positionals[0] + "' (topology or resource)");
    io.out << text;
    return kExitOk;
}

}  // namespace cli::tools
