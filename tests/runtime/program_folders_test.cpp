/*
 * Tests where the program keeps its settings and cache, and the helpers that find and make
 * folders. A program folder that is writable and not under a system install prefix counts as
 * portable and holds both. Otherwise the folders come from XDG_CONFIG_HOME and XDG_CACHE_HOME, or
 * from defaults under HOME, with "quillet" appended. The fixture points HOME at a fresh temporary
 * folder and clears both XDG variables, so each result depends only on what a test sets. ScopedEnv
 * puts every variable back afterwards. Other tests cover creating folder chains from GBK paths and
 * reading the desktop folder from user-dirs.dirs.
 */
#include "runtime/program_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    // Only the first Set of a name records the old value, so repeated Sets in one test still
    // restore the value from before the test.
    void Set(const std::string& name, std::optional<std::string> value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // Every saved variable is restored, and those that were unset before are unset again.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// home_ is declared before env_, so env_ is destroyed first and HOME is restored before the
// temporary home is deleted.
class ProgramFoldersTest : public ::testing::Test {
  protected:
    ProgramFoldersTest() {
        env_.Set("HOME", home_.Path().string());
        env_.Set("XDG_CONFIG_HOME", std::nullopt);
        env_.Set("XDG_CACHE_HOME", std::nullopt);
    }
    std::string Home() { return home_.Path().string(); }

    TempDir home_;
    ScopedEnv env_;
};

TEST_F(ProgramFoldersTest, PortableKeepsEverythingBesideTheProgram) {
    // With portable chosen, both folders are the program folder itself, with nothing appended.
    const ProgramFolders folders = ChooseProgramFolders("/opt/quillet", true);
    EXPECT_EQ(folders.config, "/opt/quillet");
    EXPECT_EQ(folders.cache, "/opt/quillet");
    EXPECT_TRUE(IsPortableFolder(home_.Path().string()));
    EXPECT_FALSE(IsPortableFolder("/nonexistent/bin"));
    EXPECT_FALSE(IsPortableFolder(""));
}

// A prefix matches only whole path components: /usr2, /optical and /libexec are not system
// folders. /lib64/x is, and so are "/" and "//". A system name deeper in a path does not count.
TEST(SystemFolders, InstallPrefixesAndEverythingBelowThem) {
    const struct {
        const char* folder;
        bool system;
    } cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr", true},
        {"/opt/quillet", true},
        {"/bin", true},
        {"/sbin", true},
        {"/lib64/x", true},
        {"/", true},
        {"//", true},
        {"/usr2/bin", false},
        {"/optical", false},
        {"/libexec", false},
        {"/home/u/quillet", false},
        {"/tmp/usr/bin", false},
        {"/srv/opt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSystemFolder(c.folder), c.system) << c.folder;
}

TEST_F(ProgramFoldersTest, ALinkIntoASystemFolderIsNotPortable) {
    // The link is resolved before the check: a link to /usr/bin is a system folder, while a link
    // to a folder under home stays portable.
    std::filesystem::create_directory_symlink("/usr/bin", home_.Path() / "bin");
    EXPECT_FALSE(IsPortableFolder(Home() + "/bin"));
    std::filesystem::create_directory(home_.Path() / "real");
    std::filesystem::create_directory_symlink(home_.Path() / "real", home_.Path() / "link");
    EXPECT_TRUE(IsPortableFolder(Home() + "/link"));
}

// Root can write every folder, /usr/bin included: a program installed under a system prefix
// still keeps its files in the XDG folders and writes nothing beside itself.
TEST_F(ProgramFoldersTest, RootRunningAnInstalledCopyIsNotPortable) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, who can write a system folder";
    std::string pattern = "/opt/quillet-folders-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so `pattern` then names the created folder.
    if (!mkdtemp(pattern.data())) GTEST_SKIP() << "cannot make a folder under /opt";
    const std::string installed = pattern;
    // This destructor deletes the folder on every exit from the test, failed expectations
    // included.
    const struct Remove {
        std::string path;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{installed};
    ASSERT_EQ(access(installed.c_str(), W_OK), 0);

    // Root can write the folder, but it lies under /opt, so it is still not portable. Nothing may
    // be written into it.
    EXPECT_FALSE(IsPortableFolder(installed));
    EXPECT_EQ(ConfigFolder(installed), Home() + "/.config/quillet");
    EXPECT_EQ(CacheFolder(installed), Home() + "/.cache/quillet");
    EXPECT_TRUE(std::filesystem::is_empty(installed));
}

// Each case sets both variables. A trailing slash on XDG_CONFIG_HOME does not double the
// separator. A relative value or an empty one falls back to the default under HOME.
TEST_F(ProgramFoldersTest, InstalledFollowsTheXdgBaseFolders) {
    const struct {
        const char* name;
        std::optional<std::string> configHome, cacheHome;
        std::string config, cache;
    } cases[] = {
        {"defaults under home", std::nullopt, std::nullopt, Home() + "/.config/quillet",
         Home() + "/.cache/quillet"},
        {"set", "/x/conf/", "/y/cache", "/x/conf/quillet", "/y/cache/quillet"},
        {"relative values are ignored", "conf", "", Home() + "/.config/quillet",
         Home() + "/.cache/quillet"},
    };
    for (const auto& c : cases) {
        env_.Set("XDG_CONFIG_HOME", c.configHome);
        env_.Set("XDG_CACHE_HOME", c.cacheHome);
        const ProgramFolders folders = ChooseProgramFolders("/usr/bin", false);
        EXPECT_EQ(folders.config, c.config) << c.name;
        EXPECT_EQ(folders.cache, c.cache) << c.name;
    }
}

TEST_F(ProgramFoldersTest, OnlyTheCacheFolderIsMadeWhenAskedFor) {
    // An unreadable program folder: the program is installed.
    EXPECT_EQ(ConfigFolder("/nonexistent/bin"), Home() + "/.config/quillet");
    // Asking for the config folder creates nothing, while asking for the cache folder creates it.
    EXPECT_FALSE(std::filesystem::exists(Home() + "/.config"));  // a read makes nothing
    EXPECT_EQ(CacheFolder("/nonexistent/bin"), Home() + "/.cache/quillet");
    EXPECT_TRUE(std::filesystem::is_directory(Home() + "/.cache/quillet"));
    // A writable one is portable.
    EXPECT_EQ(CacheFolder(Home()), Home());
}

TEST_F(ProgramFoldersTest, MakeFoldersCreatesEveryMissingLevel) {
    // The path is GBK, and the folders must be made under its UTF-8 names.
    const Text deep = Home() + "/a/b/桌面/";  // GBK, as the program's paths are
    EXPECT_TRUE(MakeFolders(deep));
    EXPECT_TRUE(std::filesystem::is_directory(GbkToUtf8(deep).str()));
    // A folder that already exists counts as success.
    EXPECT_TRUE(MakeFolders(deep));  // already there
    // Only the folders above the last path component are made. The file itself is not created.
    EXPECT_TRUE(MakeParentFolders(Home() + "/c/d/yyst.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(Home() + "/c/d"));
    EXPECT_FALSE(std::filesystem::exists(Home() + "/c/d/yyst.ini"));

    WriteFileBytes(Home() + "/file", "x");
    // The call fails when a file sits at the path or above it, and it fails on an empty path.
    EXPECT_FALSE(MakeFolders(Home() + "/file"));
    EXPECT_FALSE(MakeFolders(Home() + "/file/under"));
    EXPECT_FALSE(MakeFolders(""));
}

// The result always ends in a slash. $HOME is replaced by the home folder, CRLF line ends are read
// too, and the last assignment wins. An unquoted value or a longer variable name is ignored.
// Without a usable line, the result is ~/Desktop if that folder exists, else home itself.
TEST_F(ProgramFoldersTest, DesktopFolderFromTheUserDirectories) {
    const std::string dirs = Home() + "/.config/user-dirs.dirs";
    std::filesystem::create_directories(Home() + "/.config");
    const struct {
        const char* name;
        std::optional<std::string> file;
        bool standardDesktopExists;
        Text desktop;
    } cases[] = {
        {"home form", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n", false,
         Home() + "/桌面/"},
        {"absolute form", "XDG_MUSIC_DIR=\"$HOME/m\"\r\nXDG_DESKTOP_DIR=\"/srv/desk/\"\r\n", false,
         "/srv/desk/"},
        {"the last line wins", "XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", false,
         Home() + "/b/"},
        {"home itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", false, Home() + "/"},
        {"unquoted is not read", "XDG_DESKTOP_DIR=$HOME/x\n", true, Home() + "/Desktop/"},
        {"other variable", "XDG_DESKTOP_DIRX=\"/x\"\n", true, Home() + "/Desktop/"},
        {"no file, Desktop exists", std::nullopt, true, Home() + "/Desktop/"},
        {"no file, no Desktop", std::nullopt, false, Home() + "/"},
    };
    for (const auto& c : cases) {
        // Each case starts with no user-dirs.dirs file and no Desktop folder.
        std::filesystem::remove(dirs);
        std::filesystem::remove(Home() + "/Desktop");
        // The literals are GBK, and the file on disk is UTF-8, so each literal is converted before
        // writing.
        if (c.file) WriteFileBytes(dirs, GbkToUtf8(*c.file).str());  // the file is UTF-8
        if (c.standardDesktopExists) std::filesystem::create_directory(Home() + "/Desktop");
        EXPECT_EQ(UserDesktopFolder(), c.desktop) << c.name;
    }

    // The file is looked for in XDG_CONFIG_HOME when set.
    TempDir config;
    WriteFileBytes(config.File("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Work desk\"\n");
    // user-dirs.dirs is now read from XDG_CONFIG_HOME, and a space in the value is kept.
    env_.Set("XDG_CONFIG_HOME", config.Path().string());
    EXPECT_EQ(UserDesktopFolder(), Home() + "/Work desk/");

    env_.Set("HOME", std::nullopt);
    env_.Set("XDG_CONFIG_HOME", std::nullopt);
    // Without HOME, the result is an empty path.
    EXPECT_EQ(UserDesktopFolder(), "");
}

}  // namespace
}  // namespace quillet
