// Binary file access. Sizes are counted in 32-bit signed integers: a file of
// 2 GiB or more has no size that fits, so Size reports -1 for it and ReadAll
// reads nothing (its callers then report the file as empty) rather than a
// wrapped, wrong length.
#include "entry/FileAccess.h"

#include <new>

#include "platform/PlatformFiles.h"

namespace {

// A path with a zero byte names a shorter path than the one given.
bool HoldsZeroByte(const std::string& path) { return path.find('\0') != std::string::npos; }

// Only regular files are read; one that is to be written may also not exist
// yet. Anything else (a folder, a FIFO whose open would wait for a writer, a
// device that never ends) is refused before it is opened.
bool MayOpen(const std::string& path, bool write) {
    if (HoldsZeroByte(path)) return false;
    const FileKind kind = KindOfFile(path);
    return write ? kind != FileKind::kOther : kind == FileKind::kRegular;
}

constexpr size_t kTextPiece = 64 * 1024;

}  // namespace

FileAccess::~FileAccess() { Close(); }

int FileAccess::Open(const std::string& path, bool write) {
    Close();
    if (!MayOpen(path, write)) return -1;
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
    if (end < 0 || end > kSizeLimit) return -1;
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

int ReadTextFile(const std::string& path, std::string& text) {
    text.clear();
    uint64_t size = 0;
    if (HoldsZeroByte(path) || KindOfFile(path, &size) != FileKind::kRegular ||
        size > static_cast<uint64_t>(FileAccess::kSizeLimit))
        return 0;
    std::ifstream in(path);
    if (!in.is_open()) return 0;
    std::string content;
    try {
        // Text mode reads no more characters than the file has bytes; a file
        // that grows while it is read is still cut off at the limit.
        content.reserve(static_cast<size_t>(size));
        char piece[kTextPiece];
        while (in.read(piece, sizeof piece) || in.gcount() > 0) {
            content.append(piece, static_cast<size_t>(in.gcount()));
            if (content.size() > static_cast<size_t>(FileAccess::kSizeLimit)) return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    text.swap(content);
    return static_cast<int>(text.size());
}
