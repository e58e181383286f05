// The song list's header looks the same under C.UTF-8 and under zh_CN.UTF-8, the locale of the
// program's users: fontconfig names fonts in the locale's language, and the header's font
// must not depend on that. The check runs itself once under each locale, each run drawing the
// header of a new main window into song_list_header_<locale>.png beside the program, and
// compares the pictures pixel by pixel. Exit code 0 when they are alike.
//   header_locale_check            compare
//   header_locale_check PNG        draw the header into PNG (under the locale in force)

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QTableView>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "runtime/qt/gbk_qt.h"
#include "runtime/qt/qt_runtime.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_locale.h"

namespace {

int DrawHeader(const QString& path) {
    if (!quillet::testing_support::ChosenLocaleInForce()) return 2;
    quillet::testing_support::TempDir dir;
    quillet::QtRuntime runtime(quillet::column::Count);
    runtime.SetRunDirectory(dir.Path().string());
    quillet::MusicClient client(runtime);
    client.BindMainWindow();
    if (!client.Show()) return 2;
    auto* view = runtime.Window(quillet::names::MainWindow)
                     ->findChild<QTableView*>(quillet::GbkToQString(quillet::names::SongList));
    if (!view) return 2;
    return view->horizontalHeader()->grab().toImage().save(path, "PNG") ? 0 : 2;
}

int Compare() {
    const QString folder = QCoreApplication::applicationDirPath();
    QImage pictures[2];
    const char* locales[2] = {"C.UTF-8", "zh_CN.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        const QString path =
            folder +
            QStringLiteral("/song_list_header_%1.png").arg(QString::fromLatin1(locales[i]));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLET_TEST_LOCALE"), QString::fromLatin1(locales[i]));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {path});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0 || !pictures[i].load(path)) {
            std::fprintf(stderr, "the header was not drawn under %s\n", locales[i]);
            return 1;
        }
        pictures[i] = pictures[i].convertToFormat(QImage::Format_RGB32);
    }
    if (pictures[0].size() != pictures[1].size()) {
        std::fprintf(stderr, "the header is %dx%d under C.UTF-8, %dx%d under zh_CN.UTF-8\n",
                     pictures[0].width(), pictures[0].height(), pictures[1].width(),
                     pictures[1].height());
        return 1;
    }
    QRect differing;
    for (int y = 0; y < pictures[0].height(); ++y) {
        for (int x = 0; x < pictures[0].width(); ++x) {
            if (pictures[0].pixel(x, y) != pictures[1].pixel(x, y)) {
                differing |= QRect(x, y, 1, 1);
            }
        }
    }
    if (!differing.isNull()) {
        std::fprintf(stderr, "the header differs between the locales within x %d..%d, y %d..%d\n",
                     differing.left(), differing.right(), differing.top(), differing.bottom());
        return 1;
    }
    std::printf("the header is drawn alike under C.UTF-8 and zh_CN.UTF-8\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    return argc > 1 ? DrawHeader(QString::fromUtf8(argv[1])) : Compare();
}
