// Closing the main window while three resolutions wait on a silent service: the page requests
// obey the workers' stop request, so every worker has ended when the program returns from
// main with code 0, well within the exit's bound. (Had a request ignored the stop, the exit
// would give up on its worker after the bound and this check would fail.) Run by CTest as a
// program of its own, since it is a whole run of the program.

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "app/main_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "app/song_list.h"
#include "runtime/qt/program_run.h"
#include "runtime/qt/qt_runtime.h"
#include "tests/support/temp_dir.h"
#include "tests/window/standin_program.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    quillet::testing_support::StandinProcess service({"--extra-songs", "3"});
    if (service.HostPort().empty()) return 2;
    quillet::testing_support::StandinProgram program(service);
    quillet::QtRuntime& runtime = program.runtime;
    quillet::MusicClient& client = program.client;
    quillet::SongCommands& commands = program.commands;
    if (!client.Show()) return 2;

    commands.SearchSongs("歌曲");
    if (runtime.SongList().RowCount() < 3) return 5;
    service.CloseGate();
    for (int row = 0; row < 3; ++row) {
        runtime.SongList().SetSelectedRow(row);
        client.OnListLeftClick();
    }
    if (!service.WaitUntilHeld(3)) return 6;
    QTimer::singleShot(0, [&runtime] {
        if (QWidget* window = runtime.Window("MainWindow")) window->close();
    });
    // Should the window not close, the run ends with a code that fails the test.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    const int code = quillet::RunProgram(runtime, [&client] { client.Exit(); });
    const int running = runtime.Workers().Running();  // before the gate opens
    service.OpenGate();
    if (code != 0) return code;
    return running == 0 ? 0 : 4;
}
