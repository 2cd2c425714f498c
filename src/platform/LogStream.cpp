#include "platform/LogStream.h"

#include "platform/FileSizeSignal.h"

#ifdef _WIN32
#include <share.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#endif

namespace {

#ifdef _WIN32

// Other programs may read the log while a call runs, which Windows only
// allows when asked for. The "t" keeps the log in text mode even in a host
// that made binary the default (_fmode).
FILE* OpenLogFile(const char* name) { return _fsopen(name, "w+t", _SH_DENYNO); }

#else

bool LogKind(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISCHR(info.st_mode); }

FILE* OpenLogFile(const char* name) {
    const int fd = open(name, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    const bool usable = fstat(fd, &info) == 0 && LogKind(info) && flags >= 0 &&
                        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
                        (!S_ISREG(info.st_mode) || ftruncate(fd, 0) == 0);
    FILE* log = usable ? fdopen(fd, "w+") : nullptr;
    if (!log) close(fd);
    return log;
}

#endif

}  // namespace

bool LogStream::Open(const char* name) {
    Close();
    file = OpenLogFile(name);
    return file != nullptr;
}

bool LogStream::Write(const char* text) {
    held += text;
    return held.size() < kPieceSize || WriteHeld();
}

// The stream is flushed too, so that no text waits in its buffer for a
// write outside the block.
bool LogStream::WriteHeld() {
    if (held.empty()) return true;
    const FileSizeSignalBlock quiet;
    const bool written = std::fwrite(held.data(), 1, held.size(), file) == held.size() && std::fflush(file) == 0;
    held.clear();
    return written;
}

bool LogStream::Close() {
    if (!file) return true;
    const bool written = WriteHeld();
    const FileSizeSignalBlock quiet;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return written && closed;
}
