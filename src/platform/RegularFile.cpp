/*
 * Reads a whole regular file into a string under a size limit, through a descriptor that closes
 * itself. ReadRegularFile opens the file, turns it away if its length at opening is over the
 * limit, then has ReadToEnd collect the bytes in a local string that reaches the caller only on
 * full success. Windows and POSIX differ only in the descriptor calls, which stay behind
 * RegularFile.
 */
#include "platform/RegularFile.h"

#include <new>

#include <sys/stat.h>

#include "platform/PlatformFiles.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Reads go in pieces that every platform's read call takes whole.
constexpr size_t kReadPiece = size_t{1} << 30;
// What a file that grew while it was read is read on by.
constexpr size_t kGrowthPiece = 64 * 1024;

#ifndef _WIN32
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

int OpenWithoutWaiting(const std::string& path, uint64_t& size) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode serves the open alone: it is taken off here so that later reads behave as
    // on an ordinary descriptor. size is set only after every check has passed.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}
#else
int OpenWithoutWaiting(const std::string& path, uint64_t& size, bool textMode) {
    const int fd = _open(path.c_str(), _O_RDONLY | _O_NOINHERIT | (textMode ? _O_TEXT : _O_BINARY));
    if (fd < 0) return -1;
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}
#endif

}  // namespace

RegularFile::~RegularFile() { Close(); }

bool RegularFile::Open(const std::string& path, bool textMode) {
    // Closing first drops any earlier file, so a failed open leaves the object closed with size 0.
    Close();
    if (path.find('\0') != std::string::npos || KindOfFile(path) != FileKind::kRegular) return false;
#ifdef _WIN32
    fd = OpenWithoutWaiting(path, size, textMode);
#else
    (void)textMode;
    fd = OpenWithoutWaiting(path, size);
#endif
    return fd >= 0;
}

void RegularFile::Close() {
    if (fd < 0) return;
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
    fd = -1;
    size = 0;
}

bool RegularFile::Rewind() {
#ifdef _WIN32
    return fd >= 0 && _lseeki64(fd, 0, SEEK_SET) == 0;
#else
    return fd >= 0 && lseek(fd, 0, SEEK_SET) == 0;
#endif
}

long long RegularFile::Read(void* buffer, size_t count) {
    if (fd < 0) return -1;
    // One call may return fewer bytes than asked for, so callers loop until they get 0.
    const size_t piece = count < kReadPiece ? count : kReadPiece;
#ifdef _WIN32
    return _read(fd, buffer, static_cast<unsigned>(piece));
#else
    for (;;) {
        const ssize_t got = read(fd, buffer, piece);
        // A signal that arrives before any byte was read is no failure: the read is made again.
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
#endif
}

namespace {

// Fills text from the file's start until the end; false on a failed read.
// A file that grows while it is read stops being read past the limit.
FileRead ReadToEnd(RegularFile& file, uint64_t limit, std::string& text) {
    text.resize(static_cast<size_t>(file.Size()));
    size_t filled = 0;
    while (filled < text.size()) {
        const long long got = file.Read(&text[filled], text.size() - filled);
        if (got < 0) return FileRead::kNotRead;
        // The end can come before Size() bytes: the file shrank, or text mode turned CR LF into
        // LF.
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    text.resize(filled);
    char piece[kGrowthPiece];
    for (;;) {
        const long long got = file.Read(piece, sizeof piece);
        if (got < 0) return FileRead::kNotRead;
        if (got == 0) break;
        // Checked before the append: with a limit of 100, 90 bytes held and 20 more read, 110 is
        // too large and text stays at 90.
        if (text.size() + static_cast<uint64_t>(got) > limit) return FileRead::kTooLarge;
        text.append(piece, static_cast<size_t>(got));
    }
    return text.empty() ? FileRead::kEmpty : FileRead::kRead;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, uint64_t limit, std::string& content, bool textMode) {
    content.clear();
    RegularFile file;
    if (!file.Open(path, textMode)) return FileRead::kNotOpened;
    // Refused before ReadToEnd allocates Size() bytes.
    if (file.Size() > limit) return FileRead::kTooLarge;
    std::string text;
    FileRead result = FileRead::kNotRead;
    try {
        result = ReadToEnd(file, limit, text);
    } catch (const std::bad_alloc&) {
        return FileRead::kNotRead;
    }
    if (result == FileRead::kRead) content.swap(text);
    return result;
}
