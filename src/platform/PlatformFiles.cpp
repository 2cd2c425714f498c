#include "platform/PlatformFiles.h"

#include "platform/FileSizeSignal.h"

#include <chrono>
#include <cstdio>

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#endif

namespace {

// New files are made under a name that no other file has: tries with a name
// already taken go on to the next one.
constexpr int kTempNameAttempts = 100;
// Enough of the target's name for a stray temporary file to tell whose it is,
// short enough that the temporary name stays within the system's limit.
constexpr size_t kTempNameStemLength = 64;
// Writes go in pieces that every platform's write call takes whole.
constexpr size_t kWritePiece = size_t{1} << 30;

#ifdef _WIN32
// The colon ends a drive ("C:name" names a file in that drive's folder).
const char* const kSeparators = "/\\:";
#else
const char* const kSeparators = "/";
#endif

// A path that ends in a separator names a folder.
bool UsablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos &&
           path.find_last_of(kSeparators) != path.size() - 1;
}

// Where the name part of a path starts: the folder part before it keeps its
// separator, and is empty for the current folder.
size_t NameStart(const std::string& path) {
    const size_t separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? 0 : separator + 1;
}

// ".NAME.<hex>.tmp" in the target's folder. Clock, process and attempt make
// names that differ from call to call without any state kept between calls.
std::string TempName(const std::string& target, unsigned long processId, int attempt) {
    const size_t nameStart = NameStart(target);
    const std::string stem = target.substr(nameStart, kTempNameStemLength);
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    mix ^= (static_cast<uint64_t>(processId) << 32) ^ static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
    mix ^= mix >> 31;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 29;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFull));
    return target.substr(0, nameStart) + "." + stem + suffix;
}

}  // namespace

#ifdef _WIN32

namespace {

// Narrow paths mean what the C runtime's open functions take them to mean:
// text in the ANSI code page.
std::wstring WidePath(const std::string& path) {
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return wide;
}

std::string NarrowPath(const std::wstring& path) {
    const int length =
        WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE opened) : handle(opened) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(HANDLE opened) {
        Close();
        handle = opened;
        return *this;
    }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle; }
    bool Close() {
        if (!Valid()) return true;
        const bool closed = CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

bool WriteAll(HANDLE file, const char* content, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t piece = size - done < kWritePiece ? size - done : kWritePiece;
        DWORD written = 0;
        if (!WriteFile(file, content + done, static_cast<DWORD>(piece), &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// The name of the file that a link leads to, from an open handle of it.
std::wstring FinalPath(HANDLE file, const std::wstring& fallback) {
    const DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return fallback;
    std::wstring path(length, L'\0');
    const DWORD written = GetFinalPathNameByHandleW(file, path.data(), length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (written == 0 || written >= length) return fallback;
    path.resize(written);
    return path;
}

// The old file, opened for writing as a check that it may be written (and
// for a write in place); false when it exists but may not be written or is
// no file on disk.
bool OpenExisting(const std::wstring& path, Handle& existing, std::wstring& target) {
    target = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    existing = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!existing.Valid() || GetFileType(existing.Get()) != FILE_TYPE_DISK) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) target = FinalPath(existing.Get(), path);
    return true;
}

ReplaceResult WriteInPlace(Handle& file, const char* content, size_t size) {
    LARGE_INTEGER oldSize{};
    LARGE_INTEGER start{};
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!GetFileSizeEx(file.Get(), &oldSize)) return ReplaceResult::kNotWritten;
    // Growing the file first claims its room: a full disk fails here, while
    // the old text is still whole.
    if (oldSize.QuadPart < end.QuadPart &&
        (!SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())))
        return ReplaceResult::kNotWritten;
    const bool written = SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) &&
                         WriteAll(file.Get(), content, size) && SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) &&
                         SetEndOfFile(file.Get()) && FlushFileBuffers(file.Get());
    const bool closed = file.Close();
    return written && closed ? ReplaceResult::kReplaced : ReplaceResult::kNotWritten;
}

}  // namespace

FileKind KindOfFile(const std::string& path, uint64_t* size) {
    struct _stat64 info;
    if (path.find('\0') != std::string::npos || _stat64(path.c_str(), &info) != 0) return FileKind::kMissing;
    if ((info.st_mode & _S_IFMT) != _S_IFREG) return FileKind::kOther;
    if (size) *size = static_cast<uint64_t>(info.st_size);
    return FileKind::kRegular;
}

ReplaceResult ReplaceFileContent(const std::string& path, const char* content, size_t size) {
    if (!UsablePath(path)) return ReplaceResult::kNotOpened;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return ReplaceResult::kNotOpened;
    Handle existing;
    std::wstring target;
    if (!OpenExisting(wide, existing, target)) return ReplaceResult::kNotOpened;

    const std::string narrowTarget = target == wide ? path : NarrowPath(target);
    Handle temp;
    std::wstring tempPath;
    for (int attempt = 0; attempt < kTempNameAttempts && !temp.Valid(); ++attempt) {
        tempPath = WidePath(TempName(narrowTarget, GetCurrentProcessId(), attempt));
        temp = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = temp.Valid() ? 0 : GetLastError();
        if (!temp.Valid() && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (!temp.Valid()) return existing.Valid() ? WriteInPlace(existing, content, size) : ReplaceResult::kNotOpened;

    const bool written = WriteAll(temp.Get(), content, size) && FlushFileBuffers(temp.Get());
    const bool closed = temp.Close();
    const bool hadFile = existing.Valid();
    existing.Close();
    if (!written || !closed) {
        DeleteFileW(tempPath.c_str());
        return ReplaceResult::kNotWritten;
    }
    if (MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ReplaceResult::kReplaced;
    DeleteFileW(tempPath.c_str());
    // A file that cannot be replaced (another program holds it open without
    // letting it go) may still take the text in place.
    if (hadFile)
        existing = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return existing.Valid() ? WriteInPlace(existing, content, size) : ReplaceResult::kNotWritten;
}

#else  // POSIX

namespace {

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

constexpr int kMaxLinkHops = 40;
constexpr mode_t kPermissionBits = 0777;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(int opened) {
        Close();
        fd = opened;
        return *this;
    }
    bool Valid() const { return fd >= 0; }
    int Get() const { return fd; }
    bool Close() {
        if (fd < 0) return true;
        const bool closed = close(fd) == 0;
        fd = -1;
        return closed;
    }

private:
    int fd = -1;
};

// The name that a chain of symbolic links at the end of the path leads to;
// the file there need not exist yet. A loop ends at a link, which the opens
// then refuse.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        const std::string link = std::filesystem::read_symlink(path, error).string();
        if (error || link.empty()) return path;
        path = link.front() == '/' ? link : path.substr(0, NameStart(path)) + link;
    }
    return path;
}

bool WriteAll(int fd, const char* content, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t piece = size - done < kWritePiece ? size - done : kWritePiece;
        const ssize_t written = write(fd, content + done, piece);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

struct ExistingFile {
    Descriptor fd;  // open for writing; invalid when there is no file yet
    struct stat info {};
    bool createdHere = false;  // a link's target that did not exist, made by the open
};

bool SameInode(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Opens path for writing as the system's own open does, links followed by
// the system (which refuses, say, a link of another user in a shared sticky
// folder); read access too where the user has it, for the reservation of a
// write in place. O_NONBLOCK: a FIFO swapped in does not hold the open up.
int OpenForWriting(const std::string& path, int create) {
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | create;
    const int fd = open(path.c_str(), O_RDWR | flags, 0666);
    return fd >= 0 ? fd : open(path.c_str(), O_WRONLY | flags, 0666);
}

// The old file, opened for writing as a check that it may be written (and
// for a write in place); false when it exists but may not be written or is
// no regular file, or when the system would not follow the link that path
// is to target. A FIFO is never opened: an open of one waits for the other
// end.
bool OpenExisting(const std::string& path, const std::string& target, ExistingFile& existing) {
    const bool viaLink = target != path;
    const bool exists = stat(target.c_str(), &existing.info) == 0;
    if (!exists && !viaLink) return true;
    if (exists && !S_ISREG(existing.info.st_mode)) return false;
    // A link to a file that is not there yet: the system's open of the link
    // makes the file, where it follows the link at all.
    existing.fd = OpenForWriting(path, exists ? 0 : O_CREAT);
    existing.createdHere = existing.fd.Valid() && !exists;
    struct stat opened;
    if (!existing.fd.Valid() || fstat(existing.fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    struct stat named;
    // The file opened must be the one that the rename will replace.
    if (stat(target.c_str(), &named) != 0 || !SameInode(named, opened)) return false;
    existing.info = opened;
    return true;
}

// The new file takes the old one's owner (where this process may give it)
// and permission bits. A new file gets 0666 less the umask from its open.
void TakeOverIdentity(int fd, const ExistingFile& existing) {
    if (!existing.fd.Valid()) return;
    if (existing.info.st_uid != geteuid() || existing.info.st_gid != getegid())
        (void)!fchown(fd, existing.info.st_uid, existing.info.st_gid);
    (void)!fchmod(fd, existing.info.st_mode & kPermissionBits);
}

// Claims the room for size bytes before a byte of the old text changes, and
// true only when the system confirms it. Where it cannot (no reservation on
// this file system and no read access for the C library's way around that,
// a full disk, a file size limit), the file is cut back to its old length,
// since the way around grows it a block at a time.
bool ReserveRoom(int fd, size_t size, off_t oldSize) {
    if (size == 0) return true;
#if defined(__linux__)
    if (posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0) return true;
#endif
    struct stat now;
    if (fstat(fd, &now) == 0 && now.st_size > oldSize) (void)!ftruncate(fd, oldSize);
    return false;
}

ReplaceResult WriteInPlace(ExistingFile& existing, const char* content, size_t size) {
    const int fd = existing.fd.Get();
    if (!ReserveRoom(fd, size, existing.info.st_size)) return ReplaceResult::kNotWritten;
    const bool written = lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, content, size) &&
                         ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
    const bool closed = existing.fd.Close();
    return written && closed ? ReplaceResult::kReplaced : ReplaceResult::kNotWritten;
}

// Makes the rename itself durable. A failure here changes nothing: the file
// has been replaced either way.
void SyncFolder(const std::string& target) {
    const std::string folder = target.substr(0, NameStart(target));
    const Descriptor fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Valid()) (void)fsync(fd.Get());
}

}  // namespace

FileKind KindOfFile(const std::string& path, uint64_t* size) {
    struct stat info;
    if (path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0) return FileKind::kMissing;
    if (!S_ISREG(info.st_mode)) return FileKind::kOther;
    if (size) *size = static_cast<uint64_t>(info.st_size);
    return FileKind::kRegular;
}

namespace {

ReplaceResult ReplaceThrough(const std::string& target, ExistingFile& existing, const char* content, size_t size) {
    Descriptor temp;
    std::string tempPath;
    const mode_t createMode = existing.fd.Valid() ? 0600 : 0666;
    for (int attempt = 0; attempt < kTempNameAttempts && !temp.Valid(); ++attempt) {
        tempPath = TempName(target, static_cast<unsigned long>(getpid()), attempt);
        temp = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, createMode);
        if (!temp.Valid() && errno != EEXIST) break;
    }
    if (!temp.Valid()) return existing.fd.Valid() ? WriteInPlace(existing, content, size) : ReplaceResult::kNotOpened;

    TakeOverIdentity(temp.Get(), existing);
    const bool written = WriteAll(temp.Get(), content, size) && fsync(temp.Get()) == 0;
    const bool closed = temp.Close();
    if (!written || !closed) {
        unlink(tempPath.c_str());
        return ReplaceResult::kNotWritten;
    }
    if (rename(tempPath.c_str(), target.c_str()) == 0) {
        SyncFolder(target);
        return ReplaceResult::kReplaced;
    }
    unlink(tempPath.c_str());
    // A file that cannot be renamed over (a file mounted on its own) may
    // still take the text in place.
    return existing.fd.Valid() ? WriteInPlace(existing, content, size) : ReplaceResult::kNotWritten;
}

}  // namespace

ReplaceResult ReplaceFileContent(const std::string& path, const char* content, size_t size) {
    if (!UsablePath(path)) return ReplaceResult::kNotOpened;
    const FileSizeSignalBlock quiet;
    const std::string target = FollowLinks(path);
    ExistingFile existing;
    if (!OpenExisting(path, target, existing)) {
        if (existing.createdHere) unlink(target.c_str());
        return ReplaceResult::kNotOpened;
    }
    const ReplaceResult result = ReplaceThrough(target, existing, content, size);
    // Nothing is left behind: not even the empty file that a link's open made.
    if (result != ReplaceResult::kReplaced && existing.createdHere) unlink(target.c_str());
    return result;
}

#endif
