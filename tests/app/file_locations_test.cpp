// Where an installed copy (a program folder it cannot write) keeps its files, through the
// same commands the windows run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/preview_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/headless_runtime.h"
#include "tests/support/standin_process.h"
#include "tests/support/temp_dir.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::StandinProcess;
using testing_support::TempDir;

// The program folder handed to the runtime; no file can be written under it, so every saved file
// must go to the XDG folders.
constexpr const char* InstalledFolder = "/nonexistent/quillet/bin";  // cannot be written

// Sets an environment variable for its lifetime, and on destruction restores the earlier value, or
// unsets the variable if it had none.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        // getenv gives null when the variable is unset, which leaves old_ empty so the destructor
        // unsets it.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; here it is always a string
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

class FileLocationsTest : public ::testing::Test {
  protected:
    // xdg_ is declared before the EnvVars, so the folder exists when its paths are taken.
    // Destruction runs in reverse, so the variables are restored before the folder is removed.
    FileLocationsTest()
        : configHome_("XDG_CONFIG_HOME", xdg_.File("config")),
          cacheHome_("XDG_CACHE_HOME", xdg_.File("cache")) {}

    std::string SettingsFile() { return xdg_.File("config") + "/quillet/yyst.ini"; }

    TempDir xdg_, songs_;
    EnvVar configHome_, cacheHome_;
};

TEST_F(FileLocationsTest, ChosenFolderSurvivesARestartInTheConfigFolder) {
    const Text chosen = songs_.Path().string() + "/歌";
    {
        // The scope ends this runtime before the file is read and a second one is started, as a
        // restart would.
        HeadlessRuntime runtime(InstalledFolder, "/home/u/Desktop/", nullptr, column::Count);
        MusicClient client(runtime);
        client.LoadSaveDirectory();
        EXPECT_EQ(client.SaveDirectory(), "/home/u/Desktop/");
        // With nothing saved, loading falls back to the desktop folder and creates no config
        // folder.
        EXPECT_FALSE(std::filesystem::exists(xdg_.File("config")));  // reading made nothing
        // ChangeSaveDirectory takes the queued answer as the folder picked in its dialog.
        runtime.QueueFolderAnswer(chosen);
        client.ChangeSaveDirectory();
    }
    // The choice is stored as key a of section [a], with CRLF line ends.
    EXPECT_EQ(ReadFileBytes(SettingsFile()), "[a]\r\na=" + chosen + "\r\n");

    HeadlessRuntime restarted(InstalledFolder, "/home/u/Desktop/", nullptr, column::Count);
    MusicClient client(restarted);
    client.LoadSaveDirectory();
    EXPECT_EQ(client.SaveDirectory(), chosen);
}

TEST_F(FileLocationsTest, PreviewPageGoesToTheCacheAndDownloadsMakeTheirFolder) {
    StandinProcess service;
    // Without an address the service cannot be reached, so the test stops here.
    ASSERT_FALSE(service.HostPort().empty());
    HeadlessRuntime runtime(InstalledFolder, "/nonexistent-desktop/", nullptr, column::Count);
    MusicClient client(runtime);
    SongCommands commands(runtime, [&client] { return client.SaveDirectory(); },
                          SingleHost(service.HostPort()), {});
    ConnectCommands(client, commands);
    // This folder does not exist yet; the download has to create it, parents included.
    const Text missing = songs_.Path().string() + "/新/桌面";  // GBK
    runtime.QueueFolderAnswer(missing);
    client.ChangeSaveDirectory();
    runtime.Controls().SetChecked(names::StandardQuality, true);
    runtime.Controls().SetText(names::SearchBox, "微笑");
    client.SearchSongs();
    // The search must have found at least one row before row 0 can be selected.
    ASSERT_GT(runtime.SongList().RowCount(), 0);
    runtime.SongList().SetSelectedRow(0);
    // Resolves the selected row's address, which the preview page is then expected to contain.
    commands.ResolveSongAddress();

    commands.OpenPreview();
    // The page lands in the cache folder, not beside the program.
    const std::string page = xdg_.File("cache") + "/quillet/M4A.Htm";
    EXPECT_NE(ReadFileBytes(page).find("/resource/MUSIC_1001.mp3"), std::string::npos);
    EXPECT_EQ(runtime.BrowserAddress(names::BrowserBox), page);
    // So does the picture file the desktop's media controls show.
    EXPECT_EQ(runtime.NowPlayingOf(names::BrowserBox)
                  .picturePath.rfind(xdg_.File("cache") + "/quillet/preview-picture-", 0),
              0u);

    const Text saved = commands.DownloadSong().path;
    EXPECT_EQ(runtime.SongList().Cell(0, column::Status), status::Downloaded);
    // The path is GBK, so the failure message shows it converted to UTF-8.
    EXPECT_EQ(saved.rfind(missing + "/", 0), 0u) << GbkToUtf8(saved);
    // The file system is asked with the UTF-8 form of the saved path.
    EXPECT_TRUE(std::filesystem::is_regular_file(GbkToUtf8(saved).str()));
}

}  // namespace
}  // namespace quillet
