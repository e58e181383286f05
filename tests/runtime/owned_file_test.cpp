/*
 * Tests OwnedFile, which claims a file for one writer at a time, and the sweep that deletes
 * temporaries left by killed runs. A claim must turn away a second OwnedFile in the same process
 * and one in a forked child, and leave the file untouched. It must hold until Release, and Remove
 * must delete only the very file that was taken. The last test creates a held temporary and unheld
 * look-alikes, then checks that only unheld names accepted by IsTemporaryName go.
 */
#include "runtime/owned_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/file_ops.h"
#include "tests/support/temp_dir.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Take in a child process: its claim, as the exit code.
int ClaimInAnotherProcess(const std::string& path) {
    // The child's claim comes back as its exit status, so Claim values must fit in 0..255. The
    // result is -1 if the child did not exit normally.
    const pid_t child = fork();
    if (child == 0) {
        OwnedFile file;
        // _exit skips atexit handlers and stdio flushing, so the forked copy of the test runner
        // ends without running the parent's cleanup.
        _exit(static_cast<int>(file.Take(path)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OwnedFile, ASecondWriterIsTurnedAwayAndTouchesNothing) {
    TempDir dir;
    const std::string path = dir.File("MUSIC_1.mp3");
    OwnedFile first;
    ASSERT_EQ(first.Take(path), OwnedFile::Claim::Owned);
    ASSERT_TRUE(WriteAll(first.Fd(), "half a song"));

    OwnedFile second;  // another download in this program
    // The claim also conflicts within one process, not only between processes.
    EXPECT_EQ(second.Take(path), OwnedFile::Claim::Busy);
    EXPECT_FALSE(second.Owned());
    EXPECT_FALSE(second.Remove());
    EXPECT_EQ(ClaimInAnotherProcess(path), static_cast<int>(OwnedFile::Claim::Busy));
    EXPECT_EQ(ReadFileBytes(path), "half a song");

    // Once given up, it is anyone's, what it holds kept.
    ASSERT_TRUE(first.Release());
    // The child takes the file and exits, and its claim ends with it, so `second` can take the
    // file next.
    EXPECT_EQ(ClaimInAnotherProcess(path), static_cast<int>(OwnedFile::Claim::Owned));
    // An earlier Busy leaves the object usable for another Take.
    ASSERT_EQ(second.Take(path), OwnedFile::Claim::Owned);
    EXPECT_EQ(ReadFileBytes(path), "half a song");
    EXPECT_TRUE(second.Remove());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OwnedFile, RemovesOnlyTheFileItOwns) {
    TempDir dir;
    const std::string path = dir.File("MUSIC_1.mp3");
    OwnedFile file;
    ASSERT_EQ(file.Take(path), OwnedFile::Claim::Owned);
    // Its name now stands for another file (moved away, a new one made in its place).
    std::filesystem::rename(path, dir.File("moved.mp3"));
    WriteFileBytes(path, "someone else's");
    // The name now points at a different file, so Remove must compare against the file it took,
    // not just the path. Both the new file and the moved one survive.
    EXPECT_FALSE(file.Remove());
    EXPECT_EQ(ReadFileBytes(path), "someone else's");
    EXPECT_TRUE(std::filesystem::exists(dir.File("moved.mp3")));
}

TEST(OwnedFile, NeitherLinksNorFoldersAreTaken) {
    TempDir dir;
    WriteFileBytes(dir.File("target"), "kept");
    std::filesystem::create_symlink(dir.File("target"), dir.File("link.mp3"));
    std::filesystem::create_directory(dir.File("folder.mp3"));
    OwnedFile file;
    // A symbolic link is refused even though its target is a plain file, and the target's contents
    // stay as they were.
    EXPECT_EQ(file.Take(dir.File("link.mp3")), OwnedFile::Claim::Failed);
    EXPECT_EQ(file.Take(dir.File("folder.mp3")), OwnedFile::Claim::Failed);
    EXPECT_EQ(file.Take(""), OwnedFile::Claim::Failed);
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "kept");
}

TEST(OwnedFile, TakesAGbkPathUnderItsUtf8Name) {
    TempDir dir;
    // The path is GBK text, and Take must create the file under its UTF-8 name on disk.
    const Text gbk = dir.File("歌.mp3");  // literals are GBK
    OwnedFile file;
    ASSERT_EQ(file.Take(gbk), OwnedFile::Claim::Owned);
    EXPECT_TRUE(std::filesystem::exists(GbkToUtf8(gbk).str()));
}

// Temporaries of killed runs go; one whose writer is at work, and files that only look
// alike, stay.
TEST(StaleTemporaries, OnlyUnheldOnesOfTheGivenNameGo) {
    TempDir dir;
    const std::string folder = dir.Path().string();
    // An unheld file with a six-character suffix: the leftover of a killed run.
    WriteFileBytes(dir.File("yyst.ini.Ab3xYz"), "killed");
    std::string live = dir.File("yyst.ini.XXXXXX");
    // The call fills in the XXXXXX, since `live` is later checked as an existing path. The
    // returned descriptor holds the file until it is closed.
    const int fd = CreateLockedTemporary(live);
    ASSERT_GE(fd, 0);
    // Files whose names only look alike: the bare name, other suffixes, a seven-character suffix,
    // a suffix with a dash and another prefix. With the folder made next, all must be kept.
    for (const char* other : {"yyst.ini", "yyst.ini.bak", "yyst.ini.backup", "yyst.ini.Ab3x-z",
                              "yyst.ini.Ab3xYz0", "other.ini.Ab3xYz"}) {
        WriteFileBytes(dir.File(other), "kept");
    }
    std::filesystem::create_directory(dir.File("yyst.ini.Folder"));

    RemoveStaleTemporaries(
        folder, [](std::string_view name) { return IsTemporaryName(name, "yyst.ini."); });
    EXPECT_FALSE(std::filesystem::exists(dir.File("yyst.ini.Ab3xYz")));
    EXPECT_TRUE(std::filesystem::exists(live));
    for (const char* other : {"yyst.ini", "yyst.ini.bak", "yyst.ini.backup", "yyst.ini.Ab3x-z",
                              "yyst.ini.Ab3xYz0", "other.ini.Ab3xYz", "yyst.ini.Folder"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.File(other))) << other;
    }
    ::close(fd);
    // Its writer gone without renaming it, it is litter too.
    RemoveStaleTemporaries(
        folder + "/", [](std::string_view name) { return IsTemporaryName(name, "yyst.ini."); });
    EXPECT_FALSE(std::filesystem::exists(live));
}

}  // namespace
}  // namespace quillet
