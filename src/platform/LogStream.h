// The log file of a call.
#pragma once

#include <cstdio>
#include <string>

// The log as a C stream that takes the text in large pieces. A call logs a
// line per module and more, so the lines are gathered here and handed to the
// stream a piece at a time: only those writes can pass the file size limit,
// and only they block its signal (see FileSizeSignal.h), rather than every
// line.
class LogStream {
public:
    LogStream() = default;
    ~LogStream() { Close(); }
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    // Opens the log for reading and writing in text mode, emptied, shared
    // with other openers. Only a regular file or a character device (a null
    // device, a terminal) is used: the open is made without blocking and the
    // kind checked on the open file, so a FIFO never holds the call up.
    // False otherwise.
    bool Open(const char* name);
    bool IsOpen() const { return file != nullptr; }
    // Appends text up to its zero byte; false when a write of the gathered
    // text fails. A write past the file size limit fails rather than end the
    // process.
    bool Write(const char* text);
    // Writes what is gathered and closes the stream; false when that fails.
    bool Close();

private:
    // The gathered text that makes the stream write it.
    static constexpr size_t kPieceSize = 64 * 1024;
    bool WriteHeld();

    FILE* file = nullptr;
    std::string held;
};
