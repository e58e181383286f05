// The window tests run without a display: Qt's offscreen platform, one QApplication, under
// the locale the test environment chose.

#include "tests/window/window_test_run.h"

int main(int argc, char** argv) {
    return quillet::testing_support::RunWindowTests(argc, argv);
}
