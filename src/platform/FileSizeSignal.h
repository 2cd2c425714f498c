// Writes past the process's file size limit fail with an error instead of
// killing the process.
#pragma once

// While one lives, the signal that a write past the file size limit raises
// is blocked in the calling thread, so the write fails (EFBIG) and the
// library reports it; one that such a write left pending is taken before the
// thread's mask is put back. The process-wide disposition is never changed,
// and a thread that blocks the signal itself keeps what it has. Nothing on
// Windows, which has no such signal.
class FileSizeSignalBlock {
public:
    FileSizeSignalBlock();
    ~FileSizeSignalBlock();
    FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
    FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

private:
    bool blockedHere = false;
};
