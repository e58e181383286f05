#pragma once

// The main of a program of window tests: Qt's offscreen platform unless another is named, one
// QApplication under the locale the test environment chose, the player engine linked in and
// sounding into GStreamer's fake sink.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "runtime/qt/player_thread.h"
#include "tests/support/fake_sound_sink.h"
#include "tests/support/test_locale.h"
#include "tests/window/window_fixture.h"

namespace quillet::testing_support {

inline int RunWindowTests(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ChooseFakeSoundSink();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !ChosenLocaleInForce()) return 1;
    // The engine linked in, not the module beside the program, counting the fake sink as the
    // sound output.
    UsePlayerEngineMaker(&MakeMediaPlayerEngine);
    UseSoundOutputCheck(&FakeSinkIsTheOutput);
    return RUN_ALL_TESTS();
}

}  // namespace quillet::testing_support
