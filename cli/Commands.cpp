// The command table. It is a function-local static, so that nothing depends
// on the order in which files are initialised.
#include "Commands.h"

#include "tools/ToolCommands.h"

namespace cli {

const std::vector<Command>& CommandTable() {
    static const std::vector<Command> commands = {
        {"compile", RunCompile, "compile a topology document for a product"},
        {"graph", tools::GraphCommand, "draw an analysed topology as a Graphviz graph (dot, svg, png)"},
        {"inspect", tools::InspectCommand, "verify and decode a flowchart.db image, record by record, per DSP"},
        {"diff", tools::DiffCommand, "compare two analysed topologies or two flowchart.db images"},
        {"validate", tools::ValidateCommand, "check a topology document (and a resource file) without compiling it"},
        {"schema", tools::SchemaCommand, "print the JSON Schema of the topology document or the resource file"},
        {"products", RunProducts, "list the product types with their analyser and settings"},
        {"help", RunHelp, "show this help, or the help of COMMAND"},
    };
    return commands;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : CommandTable())
        if (name == command.name) return &command;
    return nullptr;
}

}  // namespace cli
