/*
 * Prepares and drives the program's run: Qt's Chinese catalogues, the run folder as the current
 * directory, then the event loop, with the workers stopped before the exit routine.
 */
#include "runtime/qt/program_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

#include "runtime/file_ops.h"
#include "runtime/qt/exit_signals.h"
#include "runtime/qt/qt_runtime.h"
#include "text/code_pages.h"

namespace quillet {

bool LoadQtTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool loaded = false;
    for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtmultimedia")}) {
        // Owned by the application so an installed translator lives on; one that fails is deleted.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(catalogue + QStringLiteral("_zh_CN"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            // Only the base catalogue decides the result.
            loaded = loaded || catalogue == QStringLiteral("qtbase");
        } else {
            delete translator;
        }
    }
    return loaded;
}

void EnterRunDirectory() {
    Text folder = RunDirectory();
    // The GBK folder is converted for chdir; an empty one leaves the directory unchanged, and a
    // failure is only reported.
    if (!folder.empty() && chdir(GbkToUtf8(folder).c_str()) != 0) std::perror("chdir");
}

int RunProgram(QtRuntime& runtime, const std::function<void()>& exitRoutine) {
    // A signal to end (logout, kill) ends the run as closing the main window does.
    const ExitSignalWatch signalWatch([&runtime](int) { runtime.CloseMainWindow(); });
    const int code = runtime.Run();
    runtime.Workers().RequestStopAndWait();
    if (exitRoutine) exitRoutine();
    return code;
}

}  // namespace quillet
