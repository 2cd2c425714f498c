// A binary file opened, used and closed within one operation.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/RegularFile.h"

class FileAccess {
public:
    // The longest file that is read: sizes are counted in 32-bit signed
    // integers.
    static constexpr int64_t kSizeLimit = INT32_MAX;

    ~FileAccess();
    // 0 when the file is open afterwards, -1 when not. Only a regular file
    // is opened (a folder, FIFO or device never is, so no open waits).
    // Writing creates or truncates the file.
    int Open(const std::string& path, bool write);
    int Close();
    // Length of the open file, -1 when it cannot be told or is past the limit.
    int Size();
    // Replaces text with the whole file; returns the byte count (0 for an
    // empty file or one whose size cannot be told).
    int ReadAll(std::string& text);
    int Read(void* buffer, unsigned count);
    int Write(const void* buffer, unsigned count);

private:
    RegularFile input;    // open for reading
    std::fstream output;  // open for writing
};

// Reads a whole regular file of at most FileAccess::kSizeLimit bytes, as the
// library reads its inputs, into text; `text` is empty unless kRead comes back.
FileRead ReadInput(const std::string& path, std::string& text, bool textMode = false);

// Reads a whole regular file of at most FileAccess::kSizeLimit characters in
// text mode into text; the character count, 0 (and text empty) when the file
// is missing, no regular file, empty or larger than the limit.
int ReadTextFile(const std::string& path, std::string& text);
