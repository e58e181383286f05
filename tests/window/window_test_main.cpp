// The window tests run without a display: Qt's offscreen platform, one QApplication, under
// the locale the test environment chose.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "runtime/qt/player_thread.h"
#include "tests/support/test_locale.h"
#include "tests/window/window_fixture.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The player box plays into GStreamer's fake sink, which the engine is told to count as
    // the sound output (below).
    quillet::testing_support::ChooseFakeSoundSink();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !quillet::testing_support::ChosenLocaleInForce()) return 1;
    // The engine linked in, not the module beside the program.
    quillet::UsePlayerEngineMaker(&quillet::MakeMediaPlayerEngine);
    quillet::UseSoundOutputCheck(&quillet::testing_support::FakeSinkIsTheOutput);
    return RUN_ALL_TESTS();
}
