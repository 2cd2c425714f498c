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

#ifdef _WIN32

// Other programs may read the log while a call runs, which Windows only
// allows when asked for. The "t" keeps the log in text mode even in a host
// that made binary the default (_fmode).
FILE* OpenLogStream(const char* name) { return _fsopen(name, "w+t", _SH_DENYNO); }

#else

namespace {

bool LogKind(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISCHR(info.st_mode); }

}  // namespace

FILE* OpenLogStream(const char* name) {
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

bool WriteLogText(FILE* log, const char* text) {
    const FileSizeSignalBlock quiet;
    return std::fputs(text, log) != EOF;
}

bool CloseLogStream(FILE* log) {
    const FileSizeSignalBlock quiet;
    return std::fclose(log) == 0;
}
