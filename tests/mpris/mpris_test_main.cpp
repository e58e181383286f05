// The MPRIS tests run as the window tests do (offscreen, the player sounding into GStreamer's
// fake sink), on a private session bus started before Qt, so that the program's session bus
// is that one.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "runtime/qt/player_thread.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_locale.h"
#include "tests/window/window_fixture.h"

int main(int argc, char** argv) {
    // Settings in memory: GLib's settings through dconf hold a connection to the session bus
    // that ends the process with SIGTERM when the bus goes away at the end of the run.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const quillet::testing_support::PrivateSessionBus bus;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quillet::testing_support::ChooseFakeSoundSink();
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !quillet::testing_support::ChosenLocaleInForce()) return 1;
    quillet::UsePlayerEngineMaker(&quillet::MakeMediaPlayerEngine);
    quillet::UseSoundOutputCheck(&quillet::testing_support::FakeSinkIsTheOutput);
    return RUN_ALL_TESTS();
}
