// The call's own files in the call folder: the bare name for the current
// folder (the exported call, whose messages and refusals name the files so),
// else the folder joined with one separator.
#include <gtest/gtest.h>

#include "entry/ITopo.h"

namespace {

TEST(CallFolder, FilesOfTheCallInItsFolder) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"", "dsplog.txt"},
        {"work", "work/dsplog.txt"},
        {"work/", "work/dsplog.txt"},
        {"/tmp/a b", "/tmp/a b/dsplog.txt"},
#ifdef _WIN32
        {"C:\\work\\", "C:\\work\\dsplog.txt"},
#else
        // A backslash is a character of a name here, no separator.
        {"work\\", "work\\/dsplog.txt"},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(CallFolderFile(c.folder, kLogFileName), c.expected) << c.folder;
}

}  // namespace
