// Reading regular files only, with an open that never waits and a read that
// never runs past a limit: the one way the library and its tools read a
// file. Paths are narrow strings, as the C runtime's open functions take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file open for reading. A folder, FIFO or device is never read:
// the name is looked at first (so that no device is even opened), the open
// is made without blocking (so that a FIFO put in the file's place since
// waits for no writer), and the kind is checked again on the open file, so
// nothing swapped in under the name is read.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False when the path names no regular file that opens. Text mode reads
    // CR LF as LF on Windows; elsewhere it is the same as binary.
    bool Open(const std::string& path, bool textMode = false);
    void Close();
    bool IsOpen() const { return fd >= 0; }
    // The length when it was opened.
    uint64_t Size() const { return size; }
    // Back to the first byte; false when that fails.
    bool Rewind();
    // Up to count bytes into buffer: the number read, 0 at the end, -1 on a
    // failed read.
    long long Read(void* buffer, size_t count);

private:
    int fd = -1;
    uint64_t size = 0;
};

enum class FileRead {
    kRead,
    kNotOpened,  // missing, no regular file, or not readable
    kEmpty,
    kTooLarge,   // more than the limit, when opened or as it grew while read
    kNotRead,    // a read failed, or there is no memory for the text
};

// The whole regular file at path, of at most limit bytes, in content; content
// is empty unless the result is kRead.
FileRead ReadRegularFile(const std::string& path, uint64_t limit, std::string& content, bool textMode = false);
