// What kind of file a path names, and whole-file replacement: permission
// bits, links, files that are no regular file, failed writes and folders that
// take no new file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/PlatformFiles.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kOld = "the old text, which must survive any failure\n";
const std::string kNew = "the new text\n";

ReplaceResult Replace(const std::string& path, const std::string& content) {
    return ReplaceFileContent(path, content.data(), content.size());
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

// The names in a folder: a temporary file left behind shows here.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t CurrentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

class PlatformFiles : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
};

TEST_F(PlatformFiles, KindOfWhatAPathNames) {
    WriteFile("file", "12345");
    fs::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_symlink("file", "link");
    fs::create_symlink("nowhere", "dangling");
    const struct {
        const char* path;
        FileKind kind;
    } cases[] = {
        {"file", FileKind::kRegular}, {"link", FileKind::kRegular},   {"folder", FileKind::kOther},
        {"fifo", FileKind::kOther},   {"/dev/null", FileKind::kOther}, {"missing", FileKind::kMissing},
        {"dangling", FileKind::kMissing},
    };
    for (const auto& c : cases) EXPECT_EQ(KindOfFile(c.path), c.kind) << c.path;
    uint64_t size = 0;
    EXPECT_EQ(KindOfFile("link", &size), FileKind::kRegular);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(KindOfFile(std::string("file\0x", 6)), FileKind::kMissing);
}

// The new text takes the old file's place (a new file, so a reader of the
// old one never sees half of it) with the old file's permission bits.
TEST_F(PlatformFiles, ReplacementKeepsThePermissionBits) {
    for (const mode_t mode : {0600, 0640, 0604, 0755, 0666}) {
        SCOPED_TRACE(mode);
        WriteFile("out.json", kOld);
        ASSERT_EQ(chmod("out.json", mode), 0);
        const ino_t before = InodeOf("out.json");
        EXPECT_EQ(Replace("out.json", kNew), ReplaceResult::kReplaced);
        EXPECT_EQ(ReadFile("out.json"), kNew);
        EXPECT_EQ(ModeOf("out.json"), mode);
        EXPECT_NE(InodeOf("out.json"), before);
        EXPECT_EQ(Names("."), std::vector<std::string>{"out.json"});
    }
    EXPECT_EQ(Replace("new.json", kNew), ReplaceResult::kReplaced);
    EXPECT_EQ(ModeOf("new.json"), 0666 & ~CurrentUmask());
}

TEST_F(PlatformFiles, LinksAreFollowedToTheFileTheyName) {
    fs::create_directory("data");
    WriteFile("data/target.json", kOld);
    ASSERT_EQ(chmod("data/target.json", 0640), 0);
    fs::create_symlink("target.json", "data/near");  // relative to the link's folder
    fs::create_symlink("data/near", "far");          // a chain of two
    fs::create_symlink("data/created.json", "dangling");
    for (const char* link : {"data/near", "far"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(Replace(link, std::string(kNew) + link), ReplaceResult::kReplaced);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadFile("data/target.json"), std::string(kNew) + link);
        EXPECT_EQ(ModeOf("data/target.json"), 0640u);
    }
    // A link to a file that does not exist yet creates that file.
    EXPECT_EQ(Replace("dangling", kNew), ReplaceResult::kReplaced);
    EXPECT_TRUE(fs::is_symlink("dangling"));
    EXPECT_EQ(ReadFile("data/created.json"), kNew);
    EXPECT_EQ(Names("data"), (std::vector<std::string>{"created.json", "near", "target.json"}));
}

// None of these is opened: a FIFO would wait for a reader, a device takes
// the text and holds nothing. The child bounds a call that would wait.
TEST_F(PlatformFiles, OnlyRegularFilesAreReplaced) {
    fs::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_symlink("fifo", "link-to-fifo");
    for (const char* path : {"folder", "fifo", "link-to-fifo", "/dev/null", "/dev/full", "", "dir/"}) {
        SCOPED_TRACE(path);
        const testsupport::ChildOutcome outcome = testsupport::RunInChild({}, [&] {
            return Replace(path, kNew) == ReplaceResult::kNotOpened ? 0 : 1;
        });
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitStatus, 0);
    }
    EXPECT_TRUE(fs::is_fifo("fifo"));
    EXPECT_TRUE(fs::is_empty("folder"));
}

// A write that fails (a file size limit, as a full disk) leaves the old file
// whole and no temporary file behind; where the folder takes no new file the
// text goes in place, and a write that would fail there is refused before
// the old text is touched.
TEST_F(PlatformFiles, FailedWritesLeaveTheOldFileWhole) {
    const std::string big(20000, 'x');
    struct Case {
        const char* name;
        bool folderWritable;
        rlim_t limit;
        ReplaceResult result;
    };
    const Case cases[] = {
        {"FullDisk", true, 4096, ReplaceResult::kNotWritten},
        {"InPlace", false, 0, ReplaceResult::kReplaced},
        {"InPlaceFullDisk", false, 4096, ReplaceResult::kNotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("folder");
        WriteFile("folder/out.json", kOld);
        ASSERT_EQ(chmod("folder/out.json", 0666), 0);
        testsupport::OpenFolderToChild(dir.Path(), false);
        testsupport::OpenFolderToChild("folder", c.folderWritable);
        const ino_t before = InodeOf("folder/out.json");
        const testsupport::ChildOutcome outcome = testsupport::RunInChild(
            {c.limit, true}, [&] { return static_cast<int>(Replace("folder/out.json", big)); });
        testsupport::OpenFolderToChild("folder", true);
        testsupport::OpenFolderToChild(dir.Path(), true);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitStatus, static_cast<int>(c.result));
        EXPECT_EQ(ReadFile("folder/out.json"), c.result == ReplaceResult::kReplaced ? big : kOld);
        if (!c.folderWritable) {
            EXPECT_EQ(InodeOf("folder/out.json"), before);
        }
        EXPECT_EQ(Names("folder"), std::vector<std::string>{"out.json"});
        fs::remove_all("folder");
    }
}

// What the user may not write stays as it is, even where the folder would
// take a new file in its place.
TEST_F(PlatformFiles, WhatMayNotBeWrittenIsNotOpened) {
    WriteFile("read-only.json", kOld);
    ASSERT_EQ(chmod("read-only.json", 0444), 0);
    fs::create_directory("closed");
    testsupport::OpenFolderToChild(dir.Path(), true);
    testsupport::OpenFolderToChild("closed", false);
    const testsupport::ChildOutcome outcome = testsupport::RunInChild({0, true}, [&] {
        const bool readOnly = Replace("read-only.json", kNew) == ReplaceResult::kNotOpened;
        const bool newInClosed = Replace("closed/new.json", kNew) == ReplaceResult::kNotOpened;
        return (readOnly ? 0 : 1) | (newInClosed ? 0 : 2);
    });
    testsupport::OpenFolderToChild("closed", true);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(ReadFile("read-only.json"), kOld);
    EXPECT_TRUE(fs::is_empty("closed"));
}

}  // namespace
