/*
 * Tests the file helpers against real folders made by TempDir: RunDirectory, WriteWholeFile,
 * RemoveFile, PathExists and RenameNoReplace. Names are passed in GBK and checked on disk through
 * GbkToUtf8, as the helpers store them as UTF-8. The rename tests swap entries of the table that
 * CurrentRenameCalls returns, to act like file systems without renameat2's no-replace flag or
 * without hard links. The table is saved first and put back after the call under test. The last
 * test repeats the rename checks on a FAT image, where one can be mounted.
 */
#include "runtime/file_ops.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(FileOps, RunDirectoryIsTheTestProgramsFolder) {
    Text dir = RunDirectory();
    ASSERT_FALSE(dir.empty());
    // No trailing slash, so callers join names with "/" as the check below does.
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(PathExists(dir + "/runtime_tests"));
}

TEST(FileOps, WriteCreatesEmptiesAndRefusesBadNames) {
    TempDir dir;
    std::string path = dir.File("歌.mp3");
    // The explicit length keeps the NUL and the byte after it. The shorter write that follows must
    // cut the file to three bytes, not leave the old tail.
    ASSERT_TRUE(WriteWholeFile(path, std::string("long old content\0x", 18)));
    ASSERT_TRUE(WriteWholeFile(path, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFileBytes(GbkToUtf8(path).str()), std::string("a\0b", 3));  // UTF-8 on disk
    EXPECT_TRUE(WriteWholeFile(path, ""));
    EXPECT_EQ(std::filesystem::file_size(GbkToUtf8(path).str()), 0u);
    // An empty name, a missing parent folder and an existing folder each make the write fail.
    EXPECT_FALSE(WriteWholeFile("", "x"));
    EXPECT_FALSE(WriteWholeFile(dir.File("missing/x"), "x"));
    EXPECT_FALSE(WriteWholeFile(dir.Path().string(), "x"));  // a folder

    EXPECT_TRUE(RemoveFile(path));
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(RemoveFile(path));
    EXPECT_FALSE(RemoveFile(dir.Path().string()));  // a folder is not a file
}

TEST(FileOps, ExistsSeesAnythingOfThatName) {
    TempDir dir;
    EXPECT_FALSE(PathExists(dir.File("none")));
    EXPECT_FALSE(PathExists(""));
    EXPECT_TRUE(PathExists(dir.Path().string()));
    // The link points at nothing, yet PathExists must report it: the name itself counts, not what
    // it points to.
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    EXPECT_TRUE(PathExists(dir.File("dangling")));
}

// The file systems RenameNoReplace meets: with RENAME_NOREPLACE, with hard links only, with
// neither (FAT and exFAT: renameat2 fails with EINVAL, link with EPERM).
enum class FileSystem { Renameat2, LinkFallback, ClaimFallback };

class RenameNoReplaceTest : public testing::TestWithParam<FileSystem> {
  protected:
    // Renameat2 keeps the real calls. LinkFallback makes the no-replace rename fail with EINVAL,
    // as on FAT. ClaimFallback also makes link fail with EPERM. The table is saved first so
    // TearDown can restore it for later tests.
    void SetUp() override {
        saved_ = CurrentRenameCalls();
        if (GetParam() != FileSystem::Renameat2) {
            CurrentRenameCalls().renameNoReplace = [](const char*, const char*) {
                errno = EINVAL;
                return -1;
            };
        }
        if (GetParam() == FileSystem::ClaimFallback) {
            CurrentRenameCalls().link = [](const char*, const char*) {
                errno = EPERM;
                return -1;
            };
        }
    }
    void TearDown() override { CurrentRenameCalls() = saved_; }
    RenameCalls saved_{};
};

TEST_P(RenameNoReplaceTest, NeverReplacesAnExistingFile) {
    TempDir dir;
    std::string from = dir.File("123.mp3");
    std::string to = dir.File("歌手 - 歌.mp3");  // GBK; the file system sees UTF-8
    std::string fsTo = GbkToUtf8(to).str();
    WriteFileBytes(from, "new");
    WriteFileBytes(fsTo, "old");
    // The target exists, so under every fallback the call must fail and leave both files as they
    // were.
    EXPECT_FALSE(RenameNoReplace(from, to));
    EXPECT_EQ(ReadFileBytes(fsTo), "old");
    EXPECT_EQ(ReadFileBytes(from), "new");

    std::filesystem::remove(fsTo);
    EXPECT_TRUE(RenameNoReplace(from, to));
    EXPECT_EQ(ReadFileBytes(fsTo), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
    // With the source gone the rename fails and creates nothing at the target.
    EXPECT_FALSE(RenameNoReplace(from, dir.File("again")));  // source gone
    EXPECT_FALSE(std::filesystem::exists(dir.File("again")));
}

INSTANTIATE_TEST_SUITE_P(Calls, RenameNoReplaceTest,
                         testing::Values(FileSystem::Renameat2, FileSystem::LinkFallback,
                                         FileSystem::ClaimFallback),
                         [](const auto& param) {
                             switch (param.param) {
                                 case FileSystem::Renameat2:
                                     return "Renameat2";
                                 case FileSystem::LinkFallback:
                                     return "LinkFallback";
                                 case FileSystem::ClaimFallback:
                                     return "ClaimFallback";
                             }
                             return "";
                         });

TEST(FileOps, FailedUnlinkInFallbackLeavesSourceOnly) {
    RenameCalls saved = CurrentRenameCalls();
    // The no-replace rename fails with ENOSYS so that the fallback and its unlink calls are
    // reached.
    CurrentRenameCalls().renameNoReplace = [](const char*, const char*) {
        errno = ENOSYS;
        return -1;
    };
    // A static counter, as the replacement unlink captures nothing. It is reset here so each run
    // of the test starts from zero.
    static int unlinkCalls;
    unlinkCalls = 0;
    CurrentRenameCalls().unlink = [](const char* path) {
        // The first unlink (of the source) fails; the clean-up of the new name goes through.
        if (unlinkCalls++ == 0) {
            errno = EIO;
            return -1;
        }
        return ::unlink(path);
    };
    TempDir dir;
    WriteFileBytes(dir.File("a"), "x");
    EXPECT_FALSE(RenameNoReplace(dir.File("a"), dir.File("b")));
    // Restored straight after the call, so the altered calls reach none of the checks or later
    // tests.
    CurrentRenameCalls() = saved;
    EXPECT_TRUE(std::filesystem::exists(dir.File("a")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b")));
}

// The claim is the only thing the fallback replaces: when the rename over it fails, the claim
// goes and the source stays.
TEST(FileOps, FailedRenameOverTheClaimLeavesSourceOnly) {
    // No-replace rename and link are both refused, which leaves the claim path. Its plain rename
    // then fails with EIO.
    const RenameCalls saved = CurrentRenameCalls();
    CurrentRenameCalls().renameNoReplace = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    CurrentRenameCalls().link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    CurrentRenameCalls().rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    TempDir dir;
    WriteFileBytes(dir.File("a"), "x");
    EXPECT_FALSE(RenameNoReplace(dir.File("a"), dir.File("b")));
    CurrentRenameCalls() = saved;
    EXPECT_EQ(ReadFileBytes(dir.File("a")), "x");
    EXPECT_FALSE(std::filesystem::exists(dir.File("b")));
}

// A FAT image mounted for one test: by the kernel through a loop device, else through FUSE
// (fusefat). Needs root and dosfstools; empty Problem() when it stands.
class VfatMount {
  public:
    explicit VfatMount(const TempDir& dir)
        : image_(dir.File("fat.img")), mountPoint_(dir.File("mnt")) {
        // Mounting needs root. Without it Problem() explains why, and the test is skipped.
        if (::geteuid() != 0) {
            problem_ = "needs root to mount a FAT image";
            return;
        }
        std::filesystem::create_directory(mountPoint_);
        // A 16 MiB file formatted as FAT. Any failure here is reported as dosfstools missing.
        if (Run("truncate -s 16M '" + image_ + "' && mkfs.vfat '" + image_ + "'") != 0) {
            problem_ = "mkfs.vfat (dosfstools) is missing";
            return;
        }
        // unmount_ is set only once a mount has worked, so the destructor never unmounts what was
        // never mounted.
        if (Run("mount -o loop -t vfat '" + image_ + "' '" + mountPoint_ + "'") == 0) {
            unmount_ = "umount '" + mountPoint_ + "'";
        } else if (Run("fusefat -o rw+ '" + image_ + "' '" + mountPoint_ + "'") == 0) {
            // A FUSE mount is released with fusermount, with umount tried if that fails.
            unmount_ = "fusermount -u '" + mountPoint_ + "' || umount '" + mountPoint_ + "'";
        } else {
            problem_ = "neither a loop mount of vfat nor fusefat works here";
        }
    }
    ~VfatMount() {
        if (!unmount_.empty()) Run(unmount_);
    }
    VfatMount(const VfatMount&) = delete;
    VfatMount& operator=(const VfatMount&) = delete;

    const std::string& Problem() const { return problem_; }
    std::string File(const std::string& name) const { return mountPoint_ + "/" + name; }

  private:
    static int Run(const std::string& command) {
        // Output is discarded, and the shell's status comes back: zero on success.
        return std::system((command + " >/dev/null 2>&1").c_str());
    }
    std::string image_, mountPoint_, unmount_, problem_;
};

TEST(FileOps, RenameNoReplaceOnARealFatFolder) {
    TempDir dir;
    const VfatMount fat(dir);
    if (!fat.Problem().empty()) GTEST_SKIP() << fat.Problem();
    const std::string from = fat.File("MUSIC_1.mp3");
    const std::string to = fat.File("Artist - Song.mp3");  // fusefat takes ASCII names only
    // ASCII names are the same in GBK and UTF-8, so no conversion is needed.
    const std::string& fsTo = to;
    WriteFileBytes(from, "new");
    WriteFileBytes(fsTo, "old");
    // Here the FAT driver itself, not replaced calls, makes renameat2 or link fail and drives
    // RenameNoReplace to its fallback.
    EXPECT_FALSE(RenameNoReplace(from, to));
    EXPECT_EQ(ReadFileBytes(fsTo), "old");
    EXPECT_EQ(ReadFileBytes(from), "new");
    std::filesystem::remove(fsTo);
    EXPECT_TRUE(RenameNoReplace(from, to));
    EXPECT_EQ(ReadFileBytes(fsTo), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace quillet
