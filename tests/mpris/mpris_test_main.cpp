// The MPRIS tests run as the window tests do (offscreen, the player sounding into GStreamer's
// fake sink), on a private session bus started before Qt, so that the program's session bus
// is that one.

#include <cstdlib>

#include "tests/support/private_session_bus.h"
#include "tests/window/window_test_run.h"

int main(int argc, char** argv) {
    // Settings in memory: GLib's settings through dconf hold a connection to the session bus
    // that ends the process with SIGTERM when the bus goes away at the end of the run.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const quillet::testing_support::PrivateSessionBus bus;
    return quillet::testing_support::RunWindowTests(argc, argv);
}
