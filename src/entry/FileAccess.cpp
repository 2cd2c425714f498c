// Binary file access. Sizes are counted in 32-bit signed integers: a file of
// 2 GiB or more has no size that fits, so Size reports -1 for it and ReadAll
// reads nothing (its callers then report the file as empty) rather than a
// wrapped, wrong length.
#include "entry/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <new>

namespace {

// A path with a zero byte names a shorter path than the one given, and a
// folder opens as a stream on some systems; neither is a file to read.
bool CannotBeFile(const std::string& path) {
    if (path.find('\0') != std::string::npos) return true;
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::path(path), ignored);
}

}  // namespace

FileAccess::~FileAccess() { Close(); }

int FileAccess::Open(const std::string& path, bool write) {
    Close();
    if (CannotBeFile(path)) return -1;
    const std::ios::openmode mode =
        write ? (std::ios::out | std::ios::binary | std::ios::trunc) : (std::ios::in | std::ios::binary);
    stream.open(path.c_str(), mode);
    return stream.is_open() ? 0 : -1;
}

int FileAccess::Close() {
    if (stream.is_open()) stream.close();
    stream.clear();
    return 0;
}

int FileAccess::Size() {
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.clear();
    stream.seekg(0, std::ios::beg);
    if (end < 0 || end > INT32_MAX) return -1;
    return static_cast<int>(end);
}

int FileAccess::ReadAll(std::string& text) {
    const int size = Size();
    if (size < 0) return 0;
    std::string content;
    try {
        content.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (size > 0) {
        stream.read(content.data(), size);
        // A file that shrank since its size was taken yields only what was there.
        content.resize(static_cast<size_t>(stream.gcount()));
    }
    text.swap(content);
    return static_cast<int>(text.size());
}

int FileAccess::Read(void* buffer, unsigned count) {
    if (buffer && count > 0) stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<int>(count);
}

int FileAccess::Write(const void* buffer, unsigned count) {
    if (buffer && count > 0) stream.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<int>(count);
}
