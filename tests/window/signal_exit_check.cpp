// A signal to end (SIGTERM, SIGINT or SIGHUP) while a download runs: the program ends as
// closing its window ends it, with code 0, its worker stopped and the download's partial
// temporary file removed. Run by CTest as a program of its own, once per signal:
//   signal_exit_check TERM|INT|HUP

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/main_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "runtime/qt/program_run.h"
#include "runtime/qt/qt_runtime.h"
#include "tests/support/temp_dir.h"
#include "tests/window/standin_program.h"

namespace {

struct Case {
    std::string_view name;
    int signal;
};

constexpr Case Cases[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};

int Fail(const char* what) {
    std::fprintf(stderr, "signal_exit_check: %s\n", what);
    return 1;
}

// The bytes held by the files of a folder, and how many files there are.
std::uintmax_t BytesIn(const std::filesystem::path& folder, int* files) {
    std::uintmax_t bytes = 0;
    *files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++*files;
        bytes += entry.file_size();
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    int signal = 0;
    for (const Case& c : Cases) {
        if (argc > 1 && c.name == argv[1]) signal = c.signal;
    }
    if (signal == 0) return Fail("usage: signal_exit_check TERM|INT|HUP");

    // A song of 4 MB at 64 KB/s: the download runs for a minute unless it is stopped.
    quillet::testing_support::StandinProcess service({"--song-bytes", "4194304"});
    if (service.HostPort().empty()) return Fail("the stand-in service did not start");
    service.Get("/__song?rate=65536");
    quillet::testing_support::StandinProgram program(service);
    quillet::testing_support::TempDir songs;
    quillet::testing_support::WriteFileBytes(program.dir.File("yyst.ini"),
                                             "[a]\r\na=" + songs.Path().string() + "\r\n");
    quillet::QtRuntime& runtime = program.runtime;
    quillet::MusicClient& client = program.client;
    quillet::SongCommands& commands = program.commands;
    if (!client.Show()) return Fail("no main window");

    commands.SearchSongs("微笑");
    if (runtime.SongList().RowCount() < 1) return Fail("no song listed");
    runtime.SongList().SetSelectedRow(0);
    commands.ResolveSongAddress();
    const quillet::ReportList::RowRef row = runtime.SongList().SelectedRowRef();
    runtime.StartWorker(
        [&commands, row](std::stop_token stop) { commands.DownloadSong(row, stop); });

    // The signal comes once the download has written part of the song.
    bool signalled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        int files = 0;
        if (BytesIn(songs.Path(), &files) == 0) return;
        poll.stop();
        signalled = true;
        kill(getpid(), signal);
    });
    poll.start(10);
    // Should the signal not end the run, the run ends with a code that fails the test.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    const int code = quillet::RunProgram(runtime, [&client] { client.Exit(); });

    if (!signalled) return Fail("the download wrote nothing");
    if (code != 0) return Fail("the run did not end with code 0");
    if (runtime.Workers().Running() != 0) return Fail("the download still runs");
    int files = 0;
    BytesIn(songs.Path(), &files);
    if (files != 0) return Fail("the download left a file");
    return 0;
}
