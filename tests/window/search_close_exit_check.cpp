// Closing the main window while a search waits for its reply. The search runs on the GUI
// thread inside the event that started it and handles other events while it waits, so the
// close arrives inside that event: the windows must be hidden at once and freed only after the
// event has returned, the search must end without its reply, and the program must end with
// code 0. Run by CTest as a program of its own, once per case:
//   search_close_exit_check enter|button|nested

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "app/main_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "runtime/qt/program_run.h"
#include "runtime/qt/qt_runtime.h"
#include "tests/support/temp_dir.h"
#include "tests/window/standin_program.h"
#include "web/message_pump.h"

namespace {

using namespace Qt::Literals::StringLiterals;

quillet::Runtime* pumpRuntime = nullptr;

void DispatchWindowMessages() {
    if (pumpRuntime) pumpRuntime->DispatchPendingMessages();
}

struct Case {
    std::string_view name;
    bool byEnter;   ///< the first search starts with Enter in the search box, else the button
    bool nested;    ///< a second search starts (with the button) while the first waits
    bool byEscape;  ///< closed with Escape in the search box, else as by the close button
};

constexpr Case Cases[] = {
    {"enter", true, false, true},
    {"button", false, false, false},
    {"nested", true, true, true},
};

bool BusyCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor;
}

int Fail(const char* what) {
    std::fprintf(stderr, "search_close_exit_check: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const Case* chosen = nullptr;
    for (const Case& c : Cases) {
        if (argc > 1 && c.name == argv[1]) chosen = &c;
    }
    if (!chosen) return Fail("usage: search_close_exit_check enter|button|nested");
    const Case& test = *chosen;

    quillet::testing_support::StandinProcess service;
    if (service.HostPort().empty()) return Fail("the stand-in service did not start");
    quillet::testing_support::StandinProgram program(service);
    quillet::QtRuntime& runtime = program.runtime;
    quillet::MusicClient& client = program.client;
    const int& messages = program.messages;
    pumpRuntime = &runtime;
    quillet::SetMessagePump(&DispatchWindowMessages);
    if (!client.Show()) return Fail("no main window");
    QWidget* window = runtime.Window("MainWindow");
    auto* edit = window->findChild<QLineEdit*>(u"编辑框_搜索"_s);
    auto* button = window->findChild<QPushButton*>(u"按钮_搜索"_s);
    if (!edit || !button) return Fail("no search box or button");

    service.CloseGate();
    const int searches = test.nested ? 2 : 1;
    bool busyWhileHeld = false;
    bool hiddenAtClose = false;
    bool stillThereAtClose = false;
    bool gateOpenedByGuard = false;
    auto held = [&service] { return std::atoi(service.Get("/__held").c_str()); };

    // Each step runs from a timer of its own, since the previous one is still inside its
    // search when the next one is due.
    bool secondStarted = false;
    std::function<void()> watch;
    watch = [&] {
        const int waiting = held();
        if (test.nested && waiting >= 1 && !secondStarted) {
            secondStarted = true;
            QTimer::singleShot(10, watch);
            QTest::mouseClick(button, Qt::LeftButton);  // runs inside the first search
            return;
        }
        if (waiting < searches) {
            QTimer::singleShot(10, watch);
            return;
        }
        busyWhileHeld = BusyCursorShown();
        if (test.byEscape) {
            QTest::keyClick(edit, Qt::Key_Escape);
        } else {
            window->close();
        }
        // Hidden at once, and still there: the event that started the search has not
        // returned yet.
        const QWidget* now = runtime.Window("MainWindow");
        stillThereAtClose = now == window;
        hiddenAtClose = now && !now->isVisible();
    };
    QTimer::singleShot(0, [&] {
        edit->setText(u"歌曲"_s);
        QTimer::singleShot(10, watch);
        if (test.byEnter) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    // A search that ignored the close would wait for its reply: the gate then opens after a
    // while, and the run fails for that.
    QTimer::singleShot(10000, [&] {
        gateOpenedByGuard = true;
        service.OpenGate();
    });
    const int code = quillet::RunProgram(runtime, [&client] {
        quillet::SetMessagePump(nullptr);
        client.Exit();
    });
    pumpRuntime = nullptr;
    service.OpenGate();

    if (code != 0) return Fail("the run did not end with code 0");
    if (gateOpenedByGuard) return Fail("the search waited for its reply after the close");
    if (!stillThereAtClose || !hiddenAtClose) return Fail("the window was not hidden and kept");
    if (!busyWhileHeld) return Fail("no busy cursor while the search waited");
    if (QGuiApplication::overrideCursor()) return Fail("the busy cursor stayed");
    if (messages != 0) return Fail("the stopped search showed a message");
    return 0;
}
