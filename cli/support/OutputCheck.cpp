/*
 * Compares one path with a list of others through SameFile and stops at the first match, so a
 * command line with several clashes reports just one. Callers test the returned text for
 * emptiness.
 */
#include "support/OutputCheck.h"

#include "api/Documents.h"

namespace cli {

std::string OutputClash(const std::string& output, const std::vector<GuardedFile>& files) {
    for (const GuardedFile& file : files) {
        if (api::SameFile(output, file.path))
            return "output '" + output + "' is the same file as " + file.role + " '" + file.path + "'";
    }
    return "";
}

std::string InputClash(const GuardedFile& callFile, const std::vector<GuardedFile>& inputs) {
    for (const GuardedFile& input : inputs) {
        if (SameFile(callFile.path, input.path))
            return input.role + " '" + input.path + "' is " + callFile.role + " '" + callFile.path + "'";
    }
    return "";
}

}  // namespace cli
