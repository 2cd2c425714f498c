#include "platform/SameFile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool Resolvable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

constexpr int kMaxLinkHops = 40;

// Where a chain of links that ends nowhere leads: the file a write through
// it would make.
fs::path EndOfDanglingLinks(fs::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path link = fs::read_symlink(path, error);
        if (error || link.empty()) return path;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// The absolute, normalised form of a path whose file may not exist yet;
// empty when it cannot be told.
fs::path NormalForm(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) return fs::path();
    fs::path normal = fs::weakly_canonical(EndOfDanglingLinks(absolute), error);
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
