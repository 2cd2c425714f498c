// The log file of a call, as a C stream.
#pragma once

#include <cstdio>

// Opens the log for reading and writing in text mode, emptied, shared with
// other openers. Only a regular file or a character device (a null device, a
// terminal) is used: the open is made without blocking and the kind checked
// on the open file, so a FIFO never holds the call up. Null otherwise.
FILE* OpenLogStream(const char* name);
// Appends text; false when the write fails. A write past the file size
// limit fails rather than end the process.
bool WriteLogText(FILE* log, const char* text);
// Closes the stream, writing what it still holds; false when that fails.
bool CloseLogStream(FILE* log);
