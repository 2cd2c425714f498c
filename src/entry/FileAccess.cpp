// Binary file access. Sizes are counted in 32-bit signed integers: a file of
// 2 GiB or more has no size that fits, so Size reports -1 for it and ReadAll
// reads nothing, rather than a wrapped, wrong length.
#include "entry/FileAccess.h"

#include <new>

#include "platform/PlatformFiles.h"

namespace {

// A path with a zero byte names a shorter path than the one given.
bool HoldsZeroByte(const std::string& path) { return path.find('\0') != std::string::npos; }

// One that is to be written may not exist yet; anything but a regular file
// (a folder, a FIFO whose open would wait for a reader, a device) is refused
// before it is opened.
bool MayOpenForWriting(const std::string& path) {
    return !HoldsZeroByte(path) && KindOfFile(path) != FileKind::kOther;
}

}  // namespace

FileAccess::~FileAccess() { Close(); }

int FileAccess::Open(const std::string& path, bool write) {
    Close();
    if (!write) return input.Open(path) ? 0 : -1;
    if (!MayOpenForWriting(path)) return -1;
    output.open(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    return output.is_open() ? 0 : -1;
}

int FileAccess::Close() {
    input.Close();
    if (output.is_open()) output.close();
    output.clear();
    return 0;
}

int FileAccess::Size() {
    if (input.IsOpen()) return input.Size() > static_cast<uint64_t>(kSizeLimit) ? -1 : static_cast<int>(input.Size());
    output.clear();
    output.seekg(0, std::ios::end);
    const std::streamoff end = output.tellg();
    output.clear();
    output.seekg(0, std::ios::beg);
    if (end < 0 || end > kSizeLimit) return -1;
    return static_cast<int>(end);
}

int FileAccess::ReadAll(std::string& text) {
    const int size = Size();
    if (size < 0 || !input.IsOpen() || !input.Rewind()) return 0;
    std::string content;
    try {
        content.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A file that shrank since its size was taken yields only what was there.
    size_t filled = 0;
    while (filled < content.size()) {
        const long long got = input.Read(&content[filled], content.size() - filled);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    content.resize(filled);
    text.swap(content);
    return static_cast<int>(text.size());
}

int FileAccess::Read(void* buffer, unsigned count) {
    char* bytes = static_cast<char*>(buffer);
    size_t filled = 0;
    while (bytes && input.IsOpen() && filled < count) {
        const long long got = input.Read(bytes + filled, count - filled);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    return static_cast<int>(count);
}

int FileAccess::Write(const void* buffer, unsigned count) {
    if (buffer && count > 0) output.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<int>(count);
}

FileRead ReadInput(const std::string& path, std::string& text, bool textMode) {
    return ReadRegularFile(path, static_cast<uint64_t>(FileAccess::kSizeLimit), text, textMode);
}

int ReadTextFile(const std::string& path, std::string& text) {
    // Text mode reads no more characters than the file has bytes.
    ReadInput(path, text, true);
    return static_cast<int>(text.size());
}
