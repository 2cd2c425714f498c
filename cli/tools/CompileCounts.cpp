/*
 * Tallies errors and warnings from four sources, then judges success and words the closing line
 * from that tally. CountCompile comes first; DoneLine asks CompileFailed itself, so the line
 * agrees with the verdict when both get the same strict.
 */
#include "tools/CompileCounts.h"

namespace cli::tools {

namespace {

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

CompileCounts CountCompile(const api::CompileResult& result, const CompileSummary* summary, bool analysedWarning) {
    CompileCounts counts;
    for (const api::CallMessage& message : result.messages) {
        // Each comparison adds 0 or 1. byProductRules exempts warnings alone; an error counts
        // regardless.
        counts.errors += message.level == 1;
        counts.warnings += message.level == 0 && !message.byProductRules;
    }
    if (result.findings) {
        for (const checks::Finding& finding : *result.findings) {
            counts.errors += finding.level == checks::FindingLevel::kError;
            counts.warnings += finding.level == checks::FindingLevel::kWarning;
        }
    }
    if (summary)
        for (const SummaryWarning& warning : summary->warnings) counts.warnings += !warning.note;
    counts.warnings += analysedWarning;
    return counts;
}

bool CompileFailed(const api::CompileResult& result, const CompileCounts& counts, bool strict) {
    return result.result != 0 || counts.errors > 0 || (strict && counts.warnings > 0);
}

std::string DoneLine(const api::CompileResult& result, const CompileCounts& counts, bool strict) {
    const bool failed = CompileFailed(result, counts, strict);
    std::string line = (failed ? "failed: " : "done: ") + Plural(counts.errors, "error") + ", " +
                       Plural(counts.warnings, "warning");
    // Judged again without strict: with result 0, no errors and 2 warnings only strict fails, so
    // the suffix appears; one error fails both ways and leaves it off.
    if (failed && !CompileFailed(result, counts, false)) line += " (--strict)";
    return line;
}

}  // namespace cli::tools
