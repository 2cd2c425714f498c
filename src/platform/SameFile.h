// Whether two paths name one file, however each is spelled.
#pragma once

#include <string>

// True when both paths name the same file: the same file on disk when both
// exist (links followed, so a symbolic link and its target count as one),
// otherwise the same normalised absolute path. A path that cannot be resolved
// (empty, holding a zero byte) names no file and matches nothing.
bool SameFile(const std::string& first, const std::string& second);
