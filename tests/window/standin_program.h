#pragma once

// A whole program against a stand-in service: the runtime, the main window's presenter and the
// commands, wired as quillet's main wires them (without its desktop services), in a temporary
// program folder. For the checks that run a program from start to exit.

#include <QString>

#include "app/main_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "runtime/qt/qt_runtime.h"
#include "tests/support/standin_process.h"
#include "tests/support/temp_dir.h"

namespace quillet::testing_support {

struct StandinProgram {
    explicit StandinProgram(const StandinProcess& service)
        : commands(
              runtime, [this] { return client.SaveDirectory(); }, SingleHost(service.HostPort()),
              [](const Text&) { return true; }) {
        runtime.SetRunDirectory(dir.Path().string());
        runtime.SetMessageBoxHandler([this](const QString&, int) { ++messages; });
        ConnectCommands(client, commands);
        client.BindMainWindow();
    }

    TempDir dir;  ///< the program's folder, where its settings live
    QtRuntime runtime{column::Count};
    MusicClient client{runtime};
    SongCommands commands;
    int messages = 0;  ///< message boxes shown (and answered at once)
};

}  // namespace quillet::testing_support
