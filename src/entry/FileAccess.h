// A binary file stream opened, used and closed within one operation.
#pragma once

#include <fstream>
#include <string>

class FileAccess {
public:
    ~FileAccess();
    // 0 when the stream is open afterwards, -1 when not. Writing creates or
    // truncates the file.
    int Open(const std::string& path, bool write);
    int Close();
    // Length of the open file, -1 when the position cannot be told.
    int Size();
    // Replaces text with the whole file; returns the byte count (0 for an
    // empty file or one whose size cannot be told).
    int ReadAll(std::string& text);
    int Read(void* buffer, unsigned count);
    int Write(const void* buffer, unsigned count);

private:
    std::fstream stream;
};
