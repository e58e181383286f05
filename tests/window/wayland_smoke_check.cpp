// The windows on Qt's Wayland platform, inside the compositor that wayland_smoke_test.sh
// starts: a search against the stand-in service (with the window's events dispatched while
// it waits, as in the program), a resolution, the preview; both windows asked to be maximised
// and to fill the screen, as the maximise button of the frame Qt draws does, come back at
// their size; then the main window closes. Exit code 0 when all of that went as it should,
// another code naming the step that did not. A run ended by the compositor (a protocol error)
// exits with Qt's code, never 0.
//
// With a folder as its argument it also saves the compositor's screen there
// (wayland_windows.png, through weston-screenshooter, when the compositor allows it) and each
// window as the program draws it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "app/preview_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "app/song_list.h"
#include "runtime/qt/player_thread.h"
#include "runtime/qt/program_run.h"
#include "runtime/qt/qt_runtime.h"
#include "tests/support/fake_sound_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/window/standin_program.h"
#include "web/message_pump.h"

namespace {

quillet::QtRuntime* pumpRuntime = nullptr;

void DispatchWindowMessages() {
    if (pumpRuntime) pumpRuntime->DispatchPendingMessages();
}

int Fail(int code, const char* step) {
    std::fprintf(stderr, "wayland_smoke_check: %s\n", step);
    return code;
}

// Asks `window` to fill the screen in each way; true when the compositor made it wider each
// time and it came back at its size.
bool ComesBackFromFilling(QWidget* window) {
    const QSize size = window->size();
    int widest = 0;
    QObject watch;  // ends the watching with this function
    QObject::connect(window->windowHandle(), &QWindow::widthChanged, &watch,
                     [&widest](int width) { widest = std::max(widest, width); });
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        widest = 0;
        window->windowHandle()->setWindowStates(state);
        const bool back = QTest::qWaitFor(
            [&] {
                return widest > size.width() &&
                       window->windowHandle()->windowStates() == Qt::WindowNoState &&
                       window->size() == size && window->minimumSize() == size &&
                       window->maximumSize() == size;
            },
            10000);
        if (!back) return false;
    }
    return true;
}

void SaveScreens(const QString& folder, QWidget* main, QWidget* preview) {
    QDir().mkpath(folder);
    // Drawn and handed to the compositor now, at their sizes of now.
    main->repaint();
    preview->repaint();
    main->grab().save(folder + QStringLiteral("/wayland_main_window.png"), "PNG");
    preview->grab().save(folder + QStringLiteral("/wayland_preview_window.png"), "PNG");
    const QString shooter = QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter"));
    if (shooter.isEmpty()) return;
    // It names its file by the time, in its working folder.
    const QString shots = folder + QStringLiteral("/wayland-shots");
    QDir(shots).removeRecursively();
    QDir().mkpath(shots);
    QProcess process;
    process.setWorkingDirectory(shots);
    process.start(shooter, {});
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished(1000);
    }
    const QStringList taken = QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files);
    const QString target = folder + QStringLiteral("/wayland_windows.png");
    QFile::remove(target);
    if (!taken.isEmpty()) QFile::rename(shots + u'/' + taken.constFirst(), target);
    QDir(shots).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
    // The preview plays without a sound card: GStreamer's fake sink, paced by the clock.
    quillet::testing_support::ChooseFakeSoundSink();
    QApplication application(argc, argv);
    if (!QGuiApplication::platformName().startsWith(u"wayland")) {
        return Fail(2, "not on the Wayland platform");
    }
    quillet::UsePlayerEngineMaker(&quillet::MakeMediaPlayerEngine);
    quillet::testing_support::StandinProcess service;
    if (service.HostPort().empty()) return Fail(2, "the stand-in service did not start");
    quillet::testing_support::StandinProgram program(service);
    quillet::QtRuntime& runtime = program.runtime;
    quillet::MusicClient& client = program.client;
    quillet::SongCommands& commands = program.commands;
    const int& messages = program.messages;
    pumpRuntime = &runtime;
    quillet::SetMessagePump(&DispatchWindowMessages);
    if (!client.Show()) return Fail(3, "the main window did not load");
    QWidget* main = runtime.Window(quillet::names::MainWindow);
    if (!QTest::qWaitForWindowExposed(main)) return Fail(3, "the main window was not shown");

    commands.SearchSongs("微笑");
    quillet::ReportList& list = runtime.SongList();
    if (list.RowCount() < 1 || messages != 0) return Fail(4, "the search found nothing");
    list.SetSelectedRow(0);
    client.OnListLeftClick();
    const bool resolved = QTest::qWaitFor(
        [&] { return list.Cell(0, quillet::column::Status).find(".mp3") != std::string::npos; },
        10000);
    if (!resolved) return Fail(5, "the song was not resolved");
    client.OpenPreview();
    QWidget* preview = runtime.Window(quillet::names::PreviewWindow);
    if (!preview || !QTest::qWaitForWindowExposed(preview)) {
        return Fail(6, "the preview window was not shown");
    }
    if (!ComesBackFromFilling(main)) return Fail(7, "the main window kept a filling state");
    if (!ComesBackFromFilling(preview)) return Fail(7, "the preview kept a filling state");
    if (argc > 1) SaveScreens(QString::fromUtf8(argv[1]), main, preview);

    QTimer::singleShot(0, main, [main] { main->close(); });
    // Should the window not close, the run ends with a code that fails the check.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(8); });
    const int code = quillet::RunProgram(runtime, [&client] {
        quillet::SetMessagePump(nullptr);
        client.Exit();
    });
    pumpRuntime = nullptr;
    return code;
}
