/*
 * Keeps one option table for each command as a function-local static, built on the first call and
 * handed out by reference, so a caller may hold the reference while the program runs. An entry
 * gives long name, alias, whether a value follows, and the choices to offer; where the choices are
 * left out they stay null and any value is offered.
 */
#include "support/CommandOptions.h"

namespace cli {

namespace {

// Shared by the compile and validate tables. ParseColorMode accepts the same three words, so a
// change here needs one there.
const char kColorChoices[] = "auto|always|never";

}  // namespace

const std::vector<OptionSpec>& CompileOptionSpecs() {
    static const std::vector<OptionSpec> options = {
        {"product", 0, true},  {"subtype", 0, true},   {"resource", 0, true},
        {"output", 'o', true}, {"dir", 0, true},       {"json", 0, false},
        {"quiet", 'q', false}, {"verbose", 'v', false}, {"strict", 0, false},
        {"color", 0, true, kColorChoices}, {"report", 0, true},
    };
    return options;
}

const std::vector<OptionSpec>& GraphOptionSpecs() {
    static const std::vector<OptionSpec> options = {
        {"output", 'o', true}, {"format", 0, true, "dot|svg|png|pdf"}, {"resource", 0, true}, {"topology", 0, true}};
    return options;
}

const std::vector<OptionSpec>& InspectOptionSpecs() {
    static const std::vector<OptionSpec> options = {{"json", 0, false}};
    return options;
}

const std::vector<OptionSpec>& DiffOptionSpecs() {
    // The table lets --resource stand beside --resource-a and --resource-b; ResourcePaths in
    // Diff.cpp refuses that mix.
    static const std::vector<OptionSpec> options = {
        {"json", 0, false},       {"all", 0, false},        {"resource", 0, true},   {"resource-a", 0, true},
        {"resource-b", 0, true}, {"document-a", 0, true}, {"document-b", 0, true}, {"report", 0, true}};
    return options;
}

const std::vector<OptionSpec>& ValidateOptionSpecs() {
    static const std::vector<OptionSpec> options = {{"resource", 0, true},
                                                    {"product", 0, true},
                                                    {"subtype", 0, true},
                                                    {"json", 0, false},
                                                    {"color", 0, true, kColorChoices}};
    return options;
}

const std::vector<OptionSpec>& SchemaOptionSpecs() {
    // An empty list makes every option an unknown one to ParseArgs.
    static const std::vector<OptionSpec> options;
    return options;
}

const std::vector<OptionSpec>& ProductsOptionSpecs() {
    static const std::vector<OptionSpec> options = {{"json", 0, false}};
    return options;
}

const std::vector<OptionSpec>& CompletionOptionSpecs() {
    static const std::vector<OptionSpec> options;
    return options;
}

}  // namespace cli
