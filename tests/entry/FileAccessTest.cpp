/*
 * Checks the file wrapper that carries the library's reads and writes, and the helper
 * ReadTextFile, against real files in a scratch folder. A FileAccess holds one stream at a time:
 * Open picks reading or writing by its second argument, and Close, another Open or the destructor
 * ends the stream and gets written bytes to the file. Failures show in return values: -1 from
 * Open, -1 from Size without a file, and 0 from the whole-file reads.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "entry/FileAccess.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class FileAccessTest : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
    // Declared after dir and so destroyed before it: a stream left open by a test is closed while
    // the folder object still exists.
    FileAccess file;
};

TEST_F(FileAccessTest, ReadAllTakesEveryByteIncludingZeros) {
    // The explicit length is needed because a string built from the literal alone would stop at
    // the zero after "a".
    const std::string content("a\0b\r\n\xff{}", 8);
    WriteFile("data.bin", content);
    ASSERT_EQ(file.Open("data.bin", false), 0);
    // Asking for the size must not move the read position, or the ReadAll below would miss bytes.
    EXPECT_EQ(file.Size(), 8);
    std::string text = "previous";
    EXPECT_EQ(file.ReadAll(text), 8);
    EXPECT_EQ(text, content);
}

TEST_F(FileAccessTest, ReadAllOfAnEmptyFileEmptiesTheString) {
    WriteFile("empty.json", "");
    ASSERT_EQ(file.Open("empty.json", false), 0);
    EXPECT_EQ(file.Size(), 0);
    std::string text = "previous";
    EXPECT_EQ(file.ReadAll(text), 0);
    EXPECT_EQ(text, "");
}

// Here the string is left as it was, while reading an open but empty file clears it; both return
// 0, so only Size tells them apart.
TEST_F(FileAccessTest, WithoutAnOpenFileThereIsNoSizeAndNothingToRead) {
    EXPECT_EQ(file.Size(), -1);
    std::string text = "kept";
    EXPECT_EQ(file.ReadAll(text), 0);
    EXPECT_EQ(text, "kept");
}

// A FIFO is refused before it is opened: its open would wait for a writer
// (or reader) for ever. A device is no file either.
TEST_F(FileAccessTest, OpenFailsForWhatIsNoFile) {
    std::filesystem::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    WriteFile("real", "x");
    // Passed on as a C string this path would end at the zero and name "real", an existing file.
    const std::string withZero("real\0more", 9);
    for (const std::string& path : {std::string("missing.json"), std::string(""), std::string("folder"), withZero,
                                    std::string("fifo"), std::string("/dev/zero")}) {
        EXPECT_EQ(file.Open(path, false), -1) << path;
    }
    // A missing file is absent from this list because opening it for writing creates it.
    for (const std::string& path : {std::string("folder"), withZero, std::string("fifo"), std::string("/dev/null")}) {
        EXPECT_EQ(file.Open(path, true), -1) << path;
    }
    EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
    // Opening for writing empties a file, so the surviving "x" proves that the path with the zero
    // never reached it.
    EXPECT_EQ(ReadFile("real"), "x");
    EXPECT_FALSE(std::filesystem::exists("missing.json"));
}

TEST_F(FileAccessTest, OpenForWritingEmptiesAnExistingFile) {
    WriteFile("out.json", "old content");
    ASSERT_EQ(file.Open("out.json", true), 0);
    file.Close();
    EXPECT_EQ(ReadFile("out.json"), "");
}

TEST_F(FileAccessTest, WriteThenReadBackAfterReopening) {
    ASSERT_EQ(file.Open("image.db", true), 0);
    const unsigned char bytes[] = {0x10, 0x00, 0xff, 0x7f};
    EXPECT_EQ(file.Write(bytes, sizeof bytes), 4);
    EXPECT_EQ(file.Close(), 0);

    ASSERT_EQ(file.Open("image.db", false), 0);
    // Filled with known values so that bytes the read did not touch can be recognised: the file
    // has four, so 5 and 6 stay.
    unsigned char back[6] = {1, 2, 3, 4, 5, 6};
    // A short read still reports the count asked for and leaves the rest.
    EXPECT_EQ(file.Read(back, sizeof back), 6);
    const unsigned char expected[] = {0x10, 0x00, 0xff, 0x7f, 5, 6};
    EXPECT_EQ(std::string(back, back + 6), std::string(expected, expected + 6));
}

// Opening again without Close finishes the earlier file first.
TEST_F(FileAccessTest, OpenClosesThePreviousStream) {
    ASSERT_EQ(file.Open("first.txt", true), 0);
    file.Write("abc", 3);
    // The three bytes can be read back only if the writing stream was flushed and closed before
    // the new one read.
    ASSERT_EQ(file.Open("first.txt", false), 0);
    std::string text;
    EXPECT_EQ(file.ReadAll(text), 3);
    EXPECT_EQ(text, "abc");
}

TEST_F(FileAccessTest, SameObjectServesReadThenWriteOfOneFile) {
    WriteFile("doc.json", "input text");
    ASSERT_EQ(file.Open("doc.json", false), 0);
    std::string text;
    ASSERT_EQ(file.ReadAll(text), 10);
    file.Close();
    ASSERT_EQ(file.Open("doc.json", true), 0);
    file.Write("out", 3);
    file.Close();
    EXPECT_EQ(ReadFile("doc.json"), "out");
}

// The resource file's read: whole regular files only, every character.
TEST_F(FileAccessTest, ReadTextFileTakesWholeRegularFilesOnly) {
    const std::string text("{\"modules\":[]}\r\n\0tail", 20);
    WriteFile("resource.json", text);
    std::filesystem::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    std::string read = "previous";
    EXPECT_EQ(ReadTextFile("resource.json", read), 20);
    EXPECT_EQ(read, text);
    for (const char* path : {"missing.json", "folder", "fifo", "/dev/zero"}) {
        // Refilled for each path, because the helper must clear the string itself on failure,
        // unlike ReadAll without an open file.
        read = "previous";
        EXPECT_EQ(ReadTextFile(path, read), 0) << path;
        EXPECT_EQ(read, "") << path;
    }
}

TEST_F(FileAccessTest, DestructorFlushesAndCloses) {
    {
        FileAccess local;
        ASSERT_EQ(local.Open("late.txt", true), 0);
        local.Write("xyz", 3);
    }
    EXPECT_EQ(ReadFile("late.txt"), "xyz");
}

}  // namespace
