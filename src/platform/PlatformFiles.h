// The file operations that need the operating system: what kind of file a
// path names, and replacing the whole content of a file so that no failure
// leaves it half written. Paths are narrow strings, as the C runtime's own
// open functions take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileKind {
    kMissing,  // nothing there, or nothing that can be looked at
    kRegular,
    kOther,    // a folder, a FIFO, a device, a socket
};

// What the path names, symbolic links followed; the size of a regular file
// goes to *size when given.
FileKind KindOfFile(const std::string& path, uint64_t* size = nullptr);

enum class ReplaceResult {
    kReplaced,
    kNotOpened,   // not a file that may be written: the folder, a device, read-only, ...
    kNotWritten,  // a write, flush, close or rename failed; the old file is whole
};

// Makes the size bytes at content the whole of the file that path names. The text goes to a
// new file in the same folder that takes the place of the old one only once
// it is complete on disk; the old file's permission bits are kept (a new file
// gets the usual ones less the umask), and a symbolic link is followed so that
// the file it names is replaced, but only where the system's own open follows
// it. Where the folder takes no new file but the file itself may be written,
// the text is written into it in place, and only once the system confirms the
// room for all of it; otherwise the old text stays whole. A write past the
// file size limit fails (kNotWritten) without ending the process. Only a
// regular file is ever replaced; nothing is left behind on failure.
ReplaceResult ReplaceFileContent(const std::string& path, const char* content, size_t size);
