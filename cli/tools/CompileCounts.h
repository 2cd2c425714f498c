// What a compile counts for its "done" line and its exit status: every error
// and warning it printed, wherever it came from.
#pragma once

#include <string>

#include "api/Session.h"
#include "tools/Summary.h"

namespace cli::tools {

struct CompileCounts {
    int errors = 0;
    int warnings = 0;
};

// The call's errors and warnings (its info lines are no warnings, nor a
// warning that follows from the product's own rules, printed as a note), the
// findings of the document and resource checks, the summary's warnings (not
// its notes, null: no summary) and the warning on a topology that already
// holds an analysis's results.
CompileCounts CountCompile(const api::CompileResult& result, const CompileSummary* summary, bool analysedWarning);

// Failed: the call returned -1 or an error came; with `strict` also when a
// warning came.
bool CompileFailed(const api::CompileResult& result, const CompileCounts& counts, bool strict);

// "done: 0 errors, 1 warning" or "failed: ..." (with " (--strict)" when only
// strict makes it fail), without line end.
std::string DoneLine(const api::CompileResult& result, const CompileCounts& counts, bool strict);

}  // namespace cli::tools
