// The windows under a real X server with a window manager: a private Xvfb and openbox started
// for this program, the windows on Qt's xcb platform, input through XTEST (xdotool) and the
// stacking order read from the window manager (xprop). Qt's accessibility is on, as under a
// screen reader: a stand-in AT-SPI bus launcher on a private session bus switches it on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/preview_window.h"
#include "runtime/qt/qt_runtime.h"
#include "runtime/reveal/activation_token.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_locale.h"

namespace quillet {
namespace {

using testing_support::TempDir;

QString skipReason;  // why the display could not be started, when it could not
bool ManagerRunning();

// Runs a tool to its end while the caller's windows keep handling events.
QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return {};
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished(1000);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The client windows from bottom to top, as the window manager stacks them.
QList<WId> StackingOrder() {
    const QString out =
        RunTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<WId> windows;
    const qsizetype hash = out.indexOf(u'#');
    if (hash < 0) return windows;
    for (const QString& id : out.mid(hash + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const WId window = id.trimmed().toULongLong(&ok, 16);
        if (ok) windows.append(window);
    }
    return windows;
}

bool Above(QWidget* upper, QWidget* lower) {
    const QList<WId> order = StackingOrder();
    const qsizetype u = order.indexOf(upper->winId());
    const qsizetype l = order.indexOf(lower->winId());
    return u >= 0 && l >= 0 && u > l;
}

class WindowManagerTest : public ::testing::Test {
  protected:
    WindowManagerTest() : client_(runtime_) {
        runtime_.SetRunDirectory(dir_.Path().string());
        client_.BindMainWindow();
    }
    void SetUp() override {
        if (!skipReason.isEmpty()) GTEST_SKIP() << skipReason.toStdString();
    }

    TempDir dir_;
    QtRuntime runtime_{column::Count};
    MusicClient client_;
};

TEST_F(WindowManagerTest, PreviewStaysAboveTheMainWindowAndEscapeClosesIt) {
    ASSERT_TRUE(runtime_.LoadWindow(MainWindowSpec));
    QWidget* main = runtime_.Window("MainWindow");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main))
        << "window manager running: " << ManagerRunning();
    ASSERT_TRUE(runtime_.LoadWindow(PreviewWindowSpec));
    QWidget* preview = runtime_.Window("PreviewWindow");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // Out of the way, so that the click lands on the main window itself.
    preview->move(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Above(preview, main); }, 5000));

    const QPoint corner = main->mapToGlobal(QPoint(main->width() - 6, main->height() - 6));
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }, 5000));
    EXPECT_TRUE(Above(preview, main));

    // Escape in the active preview window closes it and leaves the main window.
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(preview->winId())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == preview; }, 5000));
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return runtime_.Window("PreviewWindow") == nullptr; }, 5000));
    EXPECT_NE(runtime_.Window("MainWindow"), nullptr);
}

TEST_F(WindowManagerTest, ActivationTokenIsAStartupIdWithTheServerTime) {
    // Tokens made one after the other carry the X server's time, which never goes back.
    std::array<char, 256> host{};
    ASSERT_EQ(gethostname(host.data(), host.size() - 1), 0);
    const std::string prefix =
        "quillet-" + std::to_string(getpid()) + "-" + std::string(host.data()) + "-_TIME";
    unsigned long previous = 0;
    for (int i = 0; i < 2; ++i) {
        std::optional<std::string> token;
        MakeActivationToken([&token](const std::string& made) { token = made; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return token.has_value(); }, 5000));
        ASSERT_EQ(token->rfind(prefix, 0), 0u) << *token;
        const std::string time = token->substr(prefix.size());
        ASSERT_FALSE(time.empty());
        ASSERT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << *token;
        const unsigned long now = std::stoul(time);
        EXPECT_GT(now, 0u);
        EXPECT_GE(now, previous);
        previous = now;
    }
}

// Both windows are fixed: the window manager offers to move, minimise and close them, never to
// maximise or resize them.
TEST_F(WindowManagerTest, WindowsCannotBeMaximisedOrResized) {
    ASSERT_TRUE(runtime_.LoadWindow(MainWindowSpec));
    ASSERT_TRUE(runtime_.LoadWindow(PreviewWindowSpec));
    for (const char* name : {"MainWindow", "PreviewWindow"}) {
        SCOPED_TRACE(name);
        QWidget* window = runtime_.Window(name);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QString actions;
        // Set by the window manager once it manages the window.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                actions = RunTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), QString::number(window->winId()),
                                   QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
                return actions.contains(u"_NET_WM_ACTION_CLOSE");
            },
            5000))
            << actions.toStdString();
        EXPECT_TRUE(actions.contains(u"_NET_WM_ACTION_MINIMIZE")) << actions.toStdString();
        EXPECT_FALSE(actions.contains(u"MAXIMIZE")) << actions.toStdString();
        EXPECT_FALSE(actions.contains(u"_NET_WM_ACTION_RESIZE")) << actions.toStdString();
    }
}

TEST_F(WindowManagerTest, KeysLeaveTheListAndOpenItsMenuAtTheRow) {
    ASSERT_TRUE(runtime_.LoadWindow(MainWindowSpec));
    QWidget* main = runtime_.Window("MainWindow");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    for (int i = 0; i < 3; ++i) runtime_.SongList().AppendRow();
    auto* view = main->findChild<QTableView*>(QString::fromUtf16(u"超级列表框1"));
    ASSERT_NE(view, nullptr);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(main->winId())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }, 5000));
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(view->model()->index(0, 0));
    auto key = [](const char* keys) {
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
    };

    key("Down");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex().row() == 1; }, 5000));
    // Far from the row, so that a menu at the cursor would show.
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("780")});
    for (const char* keys : {"shift+F10", "Menu"}) {
        key(keys);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return runtime_.OpenMenu() && runtime_.OpenMenu()->isVisible(); }, 5000))
            << keys;
        QMenu* menu = runtime_.OpenMenu();
        EXPECT_EQ(menu->parentWidget(), main);
        const QRect row = view->visualRect(view->model()->index(1, 0));
        EXPECT_TRUE(
            QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()))
            << keys;
        // Escape closes the menu alone.
        key("Escape");
        EXPECT_TRUE(QTest::qWaitFor([&] { return runtime_.OpenMenu() == nullptr; }, 5000));
        EXPECT_NE(runtime_.Window("MainWindow"), nullptr);
    }

    key("Tab");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->hasFocus(); }, 5000));
    EXPECT_EQ(view->currentIndex().row(), 1);  // Tab did not move within the list
    key("shift+Tab");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));
}

// Records the focus and selection news Qt gives assistive technology while it lives.
class AccessibilityNews {
  public:
    struct News {
        QAccessible::Event type;
        QObject* object;
        QAccessible::Role role;  ///< of the interface the news names
        QString name;
    };

    AccessibilityNews() : previous_(QAccessible::installUpdateHandler(&Record)) {
        Recorded().clear();
    }
    ~AccessibilityNews() { QAccessible::installUpdateHandler(previous_); }
    AccessibilityNews(const AccessibilityNews&) = delete;
    AccessibilityNews& operator=(const AccessibilityNews&) = delete;

    static std::vector<News>& Recorded() {
        static std::vector<News> recorded;
        return recorded;
    }

  private:
    static void Record(QAccessibleEvent* event) {
        if (event->type() != QAccessible::Focus && event->type() != QAccessible::SelectionAdd) {
            return;
        }
        QAccessibleInterface* named = event->accessibleInterface();
        Recorded().push_back({event->type(), event->object(),
                              named ? named->role() : QAccessible::NoRole,
                              named ? named->text(QAccessible::Name) : QString()});
    }

    QAccessible::UpdateHandler previous_;
};

// The song list tells a screen reader which cell the user moved to by the cell's place among
// the children of the list's table; that place must hold the same cell in the table a screen
// reader is given, though the table leaves the hidden columns out.
TEST_F(WindowManagerTest, ListFocusNewsNamesTheCellTheUserMovedTo) {
    ASSERT_TRUE(runtime_.LoadWindow(MainWindowSpec));
    QWidget* main = runtime_.Window("MainWindow");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ReportList& list = runtime_.SongList();
    const char* rows[][8] = {{"1", "夏日晴天", "林一", "四季", "1001", "   点击召唤地址", "", ""},
                             {"2", "微笑的海", "微笑乐队", "海边", "1002", "   点击召唤地址",
                              "http://p.invalid/2.jpg", ""}};
    for (const auto& cells : rows) {
        const int r = list.AppendRow();
        for (int c = 0; c < column::Count; ++c) list.SetCell(r, c, cells[c]);
    }
    auto* view = main->findChild<QTableView*>(QString::fromUtf16(u"超级列表框1"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount() == 2; }, 5000));
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(main->winId())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }, 5000));
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(view->model()->index(0, column::Album));

    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        << "Qt's accessibility did not come on";
    AccessibilityNews news;
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Right);  // over the hidden rid, to the status column
    ASSERT_EQ(view->currentIndex(), view->model()->index(1, column::Status));
    std::vector<QString> focused;
    std::vector<QString> selected;
    for (const AccessibilityNews::News& item : AccessibilityNews::Recorded()) {
        if (item.object != view) continue;
        EXPECT_EQ(item.role, QAccessible::Cell) << item.name.toStdString();
        (item.type == QAccessible::Focus ? focused : selected).push_back(item.name);
    }
    EXPECT_EQ(focused, (std::vector<QString>{QString::fromUtf16(u"海边"),
                                             QString::fromUtf16(u"   点击召唤地址")}));
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.front(), QStringLiteral("2"));  // the new row's first cell
}

// A private X server and window manager for the whole program, stopped at its end.
class Display {
  public:
    bool Start() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                skipReason = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
                return false;
            }
        }
        // -displayfd: the server picks a free display and prints its number when ready.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x800x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000)) {
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            skipReason = QStringLiteral("Xvfb did not start");
            return false;
        }
        const QByteArray display = ':' + number.trimmed();
        qputenv("DISPLAY", display);
        manager_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // The window manager is up once it marks the root window as managed; a manager that
        // ends before that is started again (twice at most).
        manager_.setStandardInputFile(QProcess::nullDevice());
        manager_.setStandardOutputFile(QProcess::nullDevice());
        manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        for (int start = 0; start < 3; ++start) {
            manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            if (!manager_.waitForStarted(5000)) continue;
            for (int attempt = 0; attempt < 100; ++attempt) {
                QProcess probe;
                probe.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                probe.waitForFinished(5000);
                if (probe.readAllStandardOutput().contains("window id")) return true;
                manager_.waitForFinished(50);  // a bounded wait that ends early if it dies
                if (manager_.state() == QProcess::NotRunning) break;
            }
            manager_.kill();
            manager_.waitForFinished(1000);
        }
        skipReason = QStringLiteral("openbox did not start (exit %1)").arg(manager_.exitCode());
        return false;
    }
    ~Display() {
        for (QProcess* process : {&manager_, &server_}) {
            process->terminate();
            if (!process->waitForFinished(3000)) process->kill();
            process->waitForFinished(1000);
        }
    }

    bool Running() const { return manager_.state() == QProcess::Running; }

  private:
    QProcess server_;
    QProcess manager_;
};

// Stands in for the AT-SPI bus launcher ("org.a11y.Bus" on the session bus), on a thread of
// its own as the real one is another process: it names the session bus itself as the bus
// assistive technology listens on, and Qt switches its accessibility on (no screen reader is
// there to hear it).
class AtSpiBusStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
  public:
    explicit AtSpiBusStandIn(QString address) : address_(std::move(address)) {
        moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            this,
            [this] {
                QDBusConnection bus = QDBusConnection::connectToBus(address_, Name);
                bus.registerObject(QStringLiteral("/org/a11y/bus"), this,
                                   QDBusConnection::ExportAllSlots);
                bus.registerService(QStringLiteral("org.a11y.Bus"));
            },
            Qt::BlockingQueuedConnection);
    }
    ~AtSpiBusStandIn() override {
        QMetaObject::invokeMethod(
            this, [] { QDBusConnection::disconnectFromBus(Name); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

  public Q_SLOTS:
    QString GetAddress() const { return address_; }

  private:
    static inline const QString Name = QStringLiteral("at-spi-bus-stand-in");
    QString address_;
    QThread thread_;
};

Display* display = nullptr;
bool ManagerRunning() {
    return display && display->Running();
}

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quillet::Display display;
    quillet::display = &display;
    // The machine's session bus is left alone; Qt asks whether a screen reader runs only where
    // this is not set.
    quillet::testing_support::PrivateSessionBus bus;
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    if (GTEST_FLAG_GET(list_tests)) {
        quillet::skipReason = QStringLiteral("listing only");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (display.Start()) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the tests skip; Qt still needs a platform
    }
    QApplication application(argc, argv);
    std::unique_ptr<quillet::AtSpiBusStandIn> atSpiBus;
    if (!bus.Address().empty()) {
        atSpiBus =
            std::make_unique<quillet::AtSpiBusStandIn>(QString::fromStdString(bus.Address()));
    }
    if (!GTEST_FLAG_GET(list_tests) && !quillet::testing_support::ChosenLocaleInForce()) return 1;
    return RUN_ALL_TESTS();
}

#include "window_manager_test.moc"
