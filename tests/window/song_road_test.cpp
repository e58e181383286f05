// The whole road through the real windows against the stand-in service: search, resolve in
// both qualities, download, copy, locate and preview.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/service_settings.h"
#include "app/song_commands.h"
#include "app/song_list.h"
#include "app/texts.h"
#include "tests/support/standin_process.h"
#include "tests/window/window_fixture.h"
#include "text/code_pages.h"
#include "web/message_pump.h"

namespace quillet {
namespace {

using testing_support::DeliverPosted;

using namespace Qt::Literals::StringLiterals;
using testing_support::ReadFileBytes;

class SongRoadTest : public testing_support::WindowTest {
  protected:
    SongRoadTest()
        : service_({"--song-bytes", "3670016"}),
          commands_(
              runtime_, [this] { return client_.SaveDirectory(); }, SingleHost(service_.HostPort()),
              [this](const Text& path) {
                  revealed_.push_back(path);
                  return true;
              }) {
        testing_support::WriteFileBytes(dir_.File("yyst.ini"),
                                        "[a]\r\na=" + songs_.Path().string() + "\r\n");
        ConnectCommands(client_, commands_);
    }

    // Enter in the search box starts the search. The delivery afterwards lets the list's queued
    // news reach the view before the test reads it.
    void SearchFor(const QString& keyword) {
        auto* search = Find<QLineEdit>(u"编辑框_搜索"_s);
        search->setText(keyword);
        QTest::keyClick(search, Qt::Key_Return);
        DeliverPosted();
    }
    void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
        auto* view = Find<QTableView>(u"超级列表框1"_s);
        // Clicks the centre of the row's first cell, so the row must be visible in the view.
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), button, {}, rect.center());
    }
    // Waits until cell 5 of the row satisfies `done`, and yields it.
    template <typename Done>
    Text WaitForStatus(int row, Done done) {
        // Waits up to 10 s for the status cell to satisfy `done`. It then waits for every worker
        // to go idle, so no later write changes the cell, and delivers their news before reading
        // the cell again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done(Cell(row, column::Status)); }, 10000));
        EXPECT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
        DeliverPosted();
        return Cell(row, column::Status);
    }
    Text WaitForAddress(int row, std::string_view part = ".mp3") {
        return WaitForStatus(row, [part](const Text& cell) {
            // A failed resolution also ends the wait, so it shows up as a wrong value rather than
            // a timeout.
            return cell.find(part) != Text::npos || cell == status::ResolveFailed;
        });
    }
    Text Cell(int row, int column) { return runtime_.SongList().Cell(row, column); }
    void ChooseMenuItem(int row, const QString& label) {
        ClickRow(row, Qt::RightButton);
        // OpenMenu yields the context menu the right click opened. Each action whose text matches
        // is triggered, then the menu is closed.
        QMenu* menu = runtime_.OpenMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == label) action->trigger();
        }
        menu->close();
        DeliverPosted();
    }

    testing_support::StandinProcess service_;
    testing_support::TempDir songs_;
    SongCommands commands_;
    std::vector<Text> revealed_;
};

TEST_F(SongRoadTest, SearchResolveDownloadCopyLocate) {
    OpenMain();
    SearchFor(u"微笑"_s);
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), u"1"_s);
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), u"让我们一起微笑吧"_s);
    // An unresolved row shows this prompt in its status column.
    EXPECT_EQ(view->model()->index(0, 5).data().toString(), u"   点击召唤地址"_s);

    ClickRow(0);
    const Text standard = WaitForAddress(0);
    EXPECT_EQ(standard, "http://" + service_.HostPort() + "/resource/MUSIC_1001.mp3");
    EXPECT_EQ(Cell(0, column::Size), "3.5MB");

    // The second radio button selects the /hq/ addresses. It is clicked at (6, 6), on its
    // indicator.
    QTest::mouseClick(Find<QRadioButton>(u"单选框2"_s), Qt::LeftButton, {}, QPoint(6, 6));
    DeliverPosted();
    ClickRow(0);
    WaitForAddress(0, "/hq/");
    EXPECT_EQ(Cell(0, column::Status),
              "http://" + service_.HostPort() + "/resource/hq/MUSIC_1001.mp3");
    // The /hq/ resolution reports 7MB, twice the standard 3.5MB.
    EXPECT_EQ(Cell(0, column::Size), "7MB");

    ChooseMenuItem(0, u"复制歌曲地址"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              GbkToUtf8(Cell(0, column::Status)));

    ChooseMenuItem(0, u"下载歌曲"_s);
    // The download is over once the status is neither an address nor Downloading, and it must then
    // read Downloaded.
    EXPECT_EQ(WaitForStatus(0,
                            [](const Text& cell) {
                                return cell.find(".mp3") == Text::npos &&
                                       cell != status::Downloading;
                            }),
              status::Downloaded);
    // The expected path is built in GBK and converted to UTF-8, as the program names the file from
    // the artist and title.
    const std::string file =
        GbkToUtf8(songs_.Path().string() + "/微笑乐队 - 让我们一起微笑吧.mp3").str();
    // The audio as served; the song's own tag gained its lyrics.
    EXPECT_EQ(testing_support::SizeAndHash(testing_support::AudioAfterId3v2(ReadFileBytes(file))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/hq/MUSIC_1001.mp3"))));

    ChooseMenuItem(0, u"定位歌曲文件"_s);
    ASSERT_EQ(revealed_.size(), 1u);
    EXPECT_EQ(GbkToUtf8(revealed_[0]), file);

    // Resolved again, the song is not fetched a second time.
    ClickRow(0);
    WaitForAddress(0);
    messages_.clear();
    ChooseMenuItem(0, u"下载歌曲"_s);
    // A second download of a song already fetched is refused with exactly one message; the wait
    // for it is at most 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 5000));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, u"别贪心，已经下载过了"_s);
}

// A keyword typed in the window and names GBK cannot hold take the same conversion as the
// file system: the list shows the names, the file takes them, locate finds it.
TEST_F(SongRoadTest, NamesOutsideGbkFromTheSearchBoxToTheFile) {
    OpenMain();
    SearchFor(u"사랑해"_s);
    auto* view = Find<QTableView>(u"超级列表框1"_s);
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), u"사랑해"_s);
    EXPECT_EQ(view->model()->index(0, 2).data().toString(), u"아이유"_s);

    ClickRow(0);
    WaitForAddress(0);
    ChooseMenuItem(0, u"下载歌曲"_s);
    EXPECT_EQ(WaitForStatus(0,
                            [](const Text& cell) {
                                return cell.find(".mp3") == Text::npos &&
                                       cell != status::Downloading;
                            }),
              status::Downloaded);
    // Here the expected path is written in UTF-8 directly. It must match the file the program
    // wrote from names GBK cannot hold.
    const QString file = QString::fromStdString(songs_.Path().string()) + u"/아이유 - 사랑해.mp3"_s;
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    ChooseMenuItem(0, u"定位歌曲文件"_s);
    ASSERT_EQ(revealed_.size(), 1u);
    EXPECT_EQ(QString::fromStdString(GbkToUtf8(revealed_[0]).str()), file);
}

TEST_F(SongRoadTest, TwoQuickClicksResolveBothRows) {
    OpenMain();
    SearchFor(u"微笑"_s);
    // The second click comes before the first resolution finishes, yet each row must end with its
    // own address, MUSIC_1001 and MUSIC_1006.
    ClickRow(0);
    ClickRow(1);
    WaitForAddress(0);
    WaitForAddress(1);
    EXPECT_EQ(Cell(0, column::Status),
              "http://" + service_.HostPort() + "/resource/MUSIC_1001.mp3");
    EXPECT_EQ(Cell(1, column::Status),
              "http://" + service_.HostPort() + "/resource/MUSIC_1006.mp3");
}

TEST_F(SongRoadTest, PreviewShowsPageCaptionAndPicture) {
    OpenMain();
    SearchFor(u"微笑"_s);
    ClickRow(0);
    WaitForAddress(0);
    ChooseMenuItem(0, u"试听歌曲"_s);

    QWidget* preview = runtime_.Window("PreviewWindow");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), u"微笑乐队 - 让我们一起微笑吧"_s);
    // The preview writes M4A.Htm into the program folder: an embed of the resolved address at 340
    // × 86.
    EXPECT_EQ(ReadFileBytes(dir_.File("M4A.Htm")),
              "<embed src=\"http://" + service_.HostPort() +
                  "/resource/MUSIC_1001.mp3\" width=\"340\" height=\"86\"  "
                  "allowNetworking=\"all\"></embed>");
    auto* picture = preview->findChild<QLabel*>(u"图片框1"_s);
    ASSERT_NE(picture, nullptr);
    // The placeholder shows at once; the picture comes from a worker.
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return service_.RequestLog().find("GET /pic/MUSIC_1001.jpg") != std::string::npos; },
        10000));
    EXPECT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
    // The player box fetches the song itself (after the size request of the resolution).
    auto songFetches = [&] {
        const std::string log = service_.RequestLog();
        int count = 0;
        for (std::size_t at = log.find("GET /resource/MUSIC_1001.mp3"); at != std::string::npos;
             at = log.find("GET /resource/MUSIC_1001.mp3", at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return songFetches() >= 2; }, 20000))
        << service_.RequestLog();
}

// The runtime whose events the page requests dispatch while they wait, as in the program.
Runtime* pumpedRuntime = nullptr;

// While a search waits for its reply it calls the message pump; this forwards to the runtime's
// pending messages when one is set.
void DispatchPumpedRuntime() {
    if (pumpedRuntime) pumpedRuntime->DispatchPendingMessages();
}

// For each reply mode the gate holds the service's replies. The watch timer polls /__held every 10
// ms, and its timers fire because the waiting search pumps events. Once a request is held, it
// records the cursor and opens the gate. The "drop" mode cuts the reply off, and the cursor must
// still be restored.
TEST_F(SongRoadTest, BusyCursorShowsWhileTheSearchWaitsForItsReply) {
    struct Row {
        const char* name;
        const char* mode;  ///< how the service answers once the gate opens
    };
    const Row rows[] = {{"Reply", "normal"}, {"ReplyCutOff", "drop"}};
    OpenMain();
    pumpedRuntime = &runtime_;
    SetMessagePump(&DispatchPumpedRuntime);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service_.SetMode(row.mode);
        service_.CloseGate();
        std::optional<Qt::CursorShape> whileHeld;
        std::function<void()> watch = [&] {
            if (std::atoi(service_.Get("/__held").c_str()) < 1) {
                QTimer::singleShot(10, watch);
                return;
            }
            const QCursor* cursor = QGuiApplication::overrideCursor();
            // No override cursor counts as the arrow, so the optional is always set once a request
            // was held.
            whileHeld = cursor ? cursor->shape() : Qt::ArrowCursor;
            service_.OpenGate();
        };
        QTimer::singleShot(10, watch);
        SearchFor(u"微笑"_s);
        EXPECT_EQ(whileHeld, Qt::BusyCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // The pump is removed before the runtime pointer is cleared, so nothing dispatches through a
    // cleared pointer.
    SetMessagePump(nullptr);
    pumpedRuntime = nullptr;
    EXPECT_EQ(runtime_.SongList().RowCount(), 0);  // the last reply was cut off
}

}  // namespace
}  // namespace quillet
