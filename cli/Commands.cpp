// The command table. Registration runs during static initialisation, from
// any file in any order, so the lists live in function-local statics that
// exist before their first use.
#include "Commands.h"

namespace cli {

namespace {

std::vector<Command>& MutableCommands() {
    static std::vector<Command> commands = {
        {"compile", RunCompile, "compile a topology document for a product"},
        {"products", RunProducts, "list the product types with their analyser and settings"},
    };
    return commands;
}

std::vector<CompileCheck>& MutableCompileChecks() {
    static std::vector<CompileCheck> checks;
    return checks;
}

std::vector<CompileStep>& MutableCompileSteps() {
    static std::vector<CompileStep> steps;
    return steps;
}

}  // namespace

const std::vector<Command>& CommandTable() { return MutableCommands(); }

const Command* FindCommand(const std::string& name) {
    for (const Command& command : CommandTable())
        if (name == command.name) return &command;
    return nullptr;
}

CommandRegistrar::CommandRegistrar(const Command& command) { MutableCommands().push_back(command); }

const std::vector<CompileCheck>& CompileChecks() { return MutableCompileChecks(); }

CompileCheckRegistrar::CompileCheckRegistrar(CompileCheck check) { MutableCompileChecks().push_back(check); }

const std::vector<CompileStep>& CompileSteps() { return MutableCompileSteps(); }

CompileStepRegistrar::CompileStepRegistrar(CompileStep step) { MutableCompileSteps().push_back(step); }

}  // namespace cli
