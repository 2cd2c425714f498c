#include "platform/SameFile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool Resolvable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// The absolute, normalised form of a path whose file may not exist yet;
// empty when it cannot be told.
fs::path NormalForm(const std::string& path) {
    std::error_code error;
    fs::path normal = fs::weakly_canonical(fs::absolute(fs::path(path), error), error);
    return error ? fs::path() : normal;
}

}  // namespace

bool SameFile(const std::string& first, const std::string& second) {
    if (!Resolvable(first) || !Resolvable(second)) return false;
    std::error_code error;
    const bool bothExist = fs::exists(fs::path(first), error) && fs::exists(fs::path(second), error);
    if (bothExist) {
        const bool same = fs::equivalent(fs::path(first), fs::path(second), error);
        return !error && same;
    }
    const fs::path firstNormal = NormalForm(first);
    return !firstNormal.empty() && firstNormal == NormalForm(second);
}
