// An output named on the command line must not be a file that the same
// command reads or that the call writes for itself: writing it would destroy
// that file. The check runs before anything else, so a refused command line
// changes nothing.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct GuardedFile {
    std::string role;  // what the file is to the command, e.g. "the resource file"
    std::string path;
};

// Empty when output names none of the files (however each is spelled), else
// the usage problem naming the first it names.
std::string OutputClash(const std::string& output, const std::vector<GuardedFile>& files);
// Empty when none of the inputs is the file that the call writes for itself,
// else the usage problem naming the first input that is.
std::string InputClash(const GuardedFile& callFile, const std::vector<GuardedFile>& inputs);

}  // namespace cli
