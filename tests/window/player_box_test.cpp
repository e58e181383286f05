#include "runtime/qt/player_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/placeholder_picture.h"
#include "app/preview_window.h"
#include "runtime/file_ops.h"
#include "runtime/qt/player_thread.h"
#include "tests/support/standin_process.h"
#include "tests/window/window_fixture.h"

namespace quillet {
namespace {

using testing_support::StandinProcess;
using testing_support::WindowTest;
using testing_support::WriteFileBytes;
using namespace Qt::Literals::StringLiterals;

TEST(EmbedAddress, ReadsTheFirstEmbedsSource) {
    const struct {
        const char* name;
        QString page;
        QString address;
    } cases[] = {
        {"player page", u"<embed src=\"http://h/a.mp3\" width=\"340\"></embed>"_s,
         u"http://h/a.mp3"_s},
        {"escaped quote comes back", u"<embed src=\"http://h/a&quot;b.mp3\">"_s,
         u"http://h/a\"b.mp3"_s},
        {"entities", u"<embed src=\"http://h/?a=1&amp;b=&#50;&#x33;&lt;\">"_s,
         u"http://h/?a=1&b=23<"_s},
        {"unknown entity stays", u"<embed src=\"a&nbsp;b&\">"_s, u"a&nbsp;b&"_s},
        {"single quotes, other case", u"<EMBED width=1 SRC='http://h/x.mp3'>"_s,
         u"http://h/x.mp3"_s},
        {"unquoted", u"<embed src=http://h/y.mp3 width=2>"_s, u"http://h/y.mp3"_s},
        {"'>' inside a value", u"<embed title=\"a>b\" src=\"http://h/z.mp3\">"_s,
         u"http://h/z.mp3"_s},
        {"another attribute ending in src", u"<embed data-src=\"x\">"_s, QString()},
        {"not an embed", u"<embedded src=\"x\"><p>x</p>"_s, QString()},
        {"no embed", u"<p>player</p>"_s, QString()},
        {"cut off", u"<embed src=\"http://h/a.mp3"_s, QString()},
        {"first of two", u"<embed src=\"1\"><embed src=\"2\">"_s, u"1"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(EmbedAddress(c.page), c.address) << c.name;
}

// A player box in a preview window of the runtime, playing from the stand-in service.
class PlayerBoxTest : public WindowTest {
  protected:
    PlayerBoxTest() : service_({"--song-bytes", "800000"}) {}

    PlayerBox* OpenPreview() {
        OpenMain();
        EXPECT_TRUE(runtime_.LoadWindow(PreviewWindowSpec));
        QWidget* preview = runtime_.Window("PreviewWindow");
        return preview ? PlayerBoxIn(preview->findChild<QWidget*>(u"超文本浏览框1"_s)) : nullptr;
    }

    std::string SongAddress(const std::string& rid) {
        return "http://" + service_.HostPort() + "/resource/" + rid + ".mp3";
    }

    /// Writes a player page and points the preview's box at it.
    void Show(const std::string& pageBytes) {
        const std::string page = dir_.File("M4A.Htm");
        WriteFileBytes(page, pageBytes);
        runtime_.SetBrowserAddress("超文本浏览框1", page);
    }

    bool Requested(const std::string& rid) {
        return service_.RequestLog().find("GET /resource/" + rid + ".mp3") != std::string::npos;
    }

    StandinProcess service_;
};

// The one test that plays for real through GStreamer's clock-paced sink: the position moves at
// real time, so playing, pausing and playing on take about two seconds.
TEST_F(PlayerBoxTest, PlaysPausesAndSwitchesSongs) {
    ASSERT_FALSE(service_.HostPort().empty());
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Source().isEmpty());  // nothing plays before a page is shown

    Show("<embed src=\"" + SongAddress("MUSIC_1001") + "\" width=\"340\" height=\"86\"></embed>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Requested("MUSIC_1001"); }, 10000))
        << service_.RequestLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 500; }, 10000))
        << box->ErrorText().toStdString();
    EXPECT_TRUE(box->IsPlaying());
    EXPECT_TRUE(box->ErrorText().isEmpty());
    auto* slider = box->findChild<QSlider*>(u"playerPosition"_s);
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() > 0; }, 2000));

    // Pause from the box's own button: the position holds.
    auto* button = box->findChild<QToolButton*>(u"playerPlay"_s);
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->IsPlaying(); }));
    const qint64 paused = box->Position();
    EXPECT_FALSE(QTest::qWaitFor([&] { return box->Position() > paused + 200; }, 700));
    button->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() > paused + 200; }, 5000));

    // A second preview switches the song in the same box.
    Show("<embed src=\"" + SongAddress("MUSIC_1006") + "\"></embed>");
    EXPECT_EQ(PlayerBoxIn(box->parentWidget()), box);
    EXPECT_EQ(box->Source(), QString::fromStdString(SongAddress("MUSIC_1006")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Requested("MUSIC_1006"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 300; }, 10000));
}

// An engine that writes down what it is asked, where, and answers a Play as a player would.
struct EngineLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    bool offGuiThread = true;

    void Add(std::string call) {
        const std::lock_guard lock(mutex);
        offGuiThread = offGuiThread && QThread::currentThread() != qApp->thread();
        calls.push_back(std::move(call));
    }
    bool Has(const std::string& call) {
        const std::lock_guard lock(mutex);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};
EngineLog engineLog;

class RecordingEngine final : public PlayerEngine {
  public:
    explicit RecordingEngine(PlayerReports reports) : reports_(std::move(reports)) {
        engineLog.Add("made");
    }
    ~RecordingEngine() override { engineLog.Add("deleted"); }
    void Play(const QUrl& song, int token) override {
        engineLog.Add("play " + song.toString().toStdString());
        reports_.playing(token, true);
        reports_.position(token, 1234);
    }
    void Toggle() override { engineLog.Add("toggle"); }
    void SetPaused(bool paused) override { engineLog.Add(paused ? "pause" : "resume"); }
    void Seek(qint64) override { engineLog.Add("seek"); }
    void SetVolume(float) override { engineLog.Add("volume"); }
    void Stop() override { engineLog.Add("stop"); }

  private:
    PlayerReports reports_;
};

TEST_F(PlayerBoxTest, TheEngineWorksOnItsOwnThreadAndClosingStopsIt) {
    UsePlayerEngineMaker([](PlayerReports reports) -> PlayerEngine* {
        return new RecordingEngine(std::move(reports));
    });
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);
    Show("<embed src=\"http://h/a.mp3\"></embed>");
    EXPECT_EQ(box->Source(), u"http://h/a.mp3"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Position() == 1234; }, 5000));
    EXPECT_TRUE(box->IsPlaying());
    EXPECT_TRUE(engineLog.Has("play http://h/a.mp3"));

    runtime_.Window("PreviewWindow")->close();
    EXPECT_FALSE(box->IsPlaying());  // at once; the engine is told on its thread
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineLog.Has("stop"); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineLog.Has("deleted"); }, 2000));
    EXPECT_EQ(runtime_.Window("PreviewWindow"), nullptr);
    EXPECT_TRUE(engineLog.offGuiThread);
    UsePlayerEngineMaker(&MakeMediaPlayerEngine);
}

TEST_F(PlayerBoxTest, SaysSoWhenThePlayerModuleIsMissing) {
    // Nothing linked, and no quillet-player.so beside the test program.
    UsePlayerEngineMaker(nullptr);
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);
    Show("<embed src=\"http://h/a.mp3\"></embed>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->ErrorText().isEmpty(); }, 5000));
    EXPECT_EQ(box->ErrorText(), u"无法播放：播放组件无法加载"_s);
    EXPECT_FALSE(box->IsPlaying());
    // Every later page says it again, however soon it comes.
    Show("<embed src=\"http://h/b.mp3\"></embed>");
    EXPECT_EQ(box->ErrorText(), u"无法播放：播放组件无法加载"_s);
    UsePlayerEngineMaker(&MakeMediaPlayerEngine);
}

TEST_F(PlayerBoxTest, ShowsAnErrorTextWhenThereIsNothingToPlay) {
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);

    Show("<p>no player here</p>");
    EXPECT_EQ(box->ErrorText(), u"页面上没有可播放的歌曲"_s);
    EXPECT_TRUE(box->Source().isEmpty());

    runtime_.SetBrowserAddress("超文本浏览框1", dir_.File("missing.htm"));
    EXPECT_EQ(box->ErrorText(), u"无法打开播放页面"_s);

    // A stream the service refuses: the first error is shown and the player does not run on.
    service_.SetMode("song404");
    Show("<embed src=\"" + SongAddress("MUSIC_1001") + "\"></embed>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->ErrorText().isEmpty(); }, 10000));
    EXPECT_TRUE(box->ErrorText().startsWith(u"无法播放："_s)) << box->ErrorText().toStdString();
    EXPECT_TRUE(Requested("MUSIC_1001"));
    EXPECT_EQ(box->Position(), 0);

    // A good page afterwards plays and clears the text.
    service_.SetMode("normal");
    Show("<embed src=\"" + SongAddress("MUSIC_1006") + "\"></embed>");
    EXPECT_TRUE(box->ErrorText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 300; }, 10000))
        << box->ErrorText().toStdString();
}

// The box's own parts, by the names it gives them.
struct BoxParts {
    QToolButton* button;
    QSlider* slider;
    QLabel* time;
    QLabel* message;
};

BoxParts PartsOf(PlayerBox* box) {
    return {box->findChild<QToolButton*>(u"playerPlay"_s),
            box->findChild<QSlider*>(u"playerPosition"_s), box->findChild<QLabel*>(u"playerTime"_s),
            box->findChild<QLabel*>(u"playerMessage"_s)};
}

// While the stream is held back by its host the song loads: the engine already calls its
// state "playing", but the box neither claims so nor offers a pause.
TEST_F(PlayerBoxTest, ShowsTheLoadingStateUntilTheSongSounds) {
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);
    const BoxParts parts = PartsOf(box);
    service_.SetMode("slow", 0);  // every reply passes the gate, songs included
    service_.CloseGate();
    Show("<embed src=\"" + SongAddress("MUSIC_1001") + "\"></embed>");
    ASSERT_TRUE(service_.WaitUntilHeld(1));
    QTest::qWait(300);  // time for the engine's reports to come, if it made any
    EXPECT_TRUE(box->IsLoading());
    EXPECT_FALSE(box->IsPlaying());
    EXPECT_FALSE(parts.button->isEnabled());
    EXPECT_EQ(parts.button->text(), u"播放"_s);
    EXPECT_EQ(parts.message->text(), u"正在载入…"_s);
    EXPECT_TRUE(box->ErrorText().isEmpty());

    service_.OpenGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 300; }, 10000))
        << box->ErrorText().toStdString();
    EXPECT_FALSE(box->IsLoading());
    EXPECT_TRUE(box->IsPlaying());
    EXPECT_TRUE(parts.button->isEnabled());
    EXPECT_EQ(parts.button->text(), u"暂停"_s);
    EXPECT_TRUE(parts.message->text().isEmpty());
}

bool NoSoundOutput() {
    return false;
}

// Each kind of failure in Chinese, whatever GStreamer said in English.
TEST_F(PlayerBoxTest, SaysWhyASongCannotPlay) {
    std::string closedHost;
    {
        StandinProcess gone;
        closedHost = gone.HostPort();
    }  // nothing listens there any more
    ASSERT_FALSE(closedHost.empty());
    const std::string pictureAddress = "http://" + service_.HostPort() + "/pic/MUSIC_1001.jpg";
    const struct {
        const char* name;
        const char* mode;
        std::string address;
        QString text;
    } cases[] = {
        {"missing song", "song404", SongAddress("MUSIC_1001"),
         u"无法播放：找不到歌曲（HTTP 404）"_s},
        // A page where the song should be; GStreamer says a plug-in is missing.
        {"page served as the song", "badpicture", pictureAddress,
         u"无法播放：歌曲地址上不是音频"_s},
        {"host refusing", "normal", "http://" + closedHost + "/resource/MUSIC_1001.mp3",
         u"无法播放：网络连接失败"_s},
    };
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);
    const BoxParts parts = PartsOf(box);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.SetMode(c.mode);
        Show("<embed src=\"" + c.address + "\"></embed>");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->ErrorText().isEmpty(); }, 15000));
        EXPECT_EQ(box->ErrorText(), c.text);
        EXPECT_EQ(parts.message->text(), c.text);
        EXPECT_FALSE(box->IsPlaying());
        EXPECT_FALSE(box->IsLoading());
        EXPECT_FALSE(parts.button->isEnabled());
        EXPECT_EQ(box->Position(), 0);
    }
}

// Without a sound output the song plays on, in silence, so that its controls (and the
// desktop's) work, and the box says why nothing is heard.
TEST_F(PlayerBoxTest, WithoutSoundOutputTheSongPlaysOnAndTheBoxSaysSo) {
    UseSoundOutputCheck(&NoSoundOutput);
    PlayerBox* box = OpenPreview();
    ASSERT_NE(box, nullptr);
    const BoxParts parts = PartsOf(box);
    Show("<embed src=\"" + SongAddress("MUSIC_1001") + "\"></embed>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 300; }, 10000));
    EXPECT_TRUE(box->IsPlaying());
    EXPECT_EQ(box->ErrorText(), u"无法播放：没有可用的声音输出"_s);
    EXPECT_EQ(parts.message->text(), box->ErrorText());
    EXPECT_TRUE(parts.button->isEnabled());
    parts.button->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->IsPlaying(); }, 5000));
    UseSoundOutputCheck(&testing_support::FakeSinkIsTheOutput);
    // The next song, with an output, says nothing of it.
    Show("<embed src=\"" + SongAddress("MUSIC_1006") + "\"></embed>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 300; }, 10000));
    EXPECT_TRUE(box->ErrorText().isEmpty());
}

// An engine the test speaks for: it hands over the reports of the song it plays and writes
// down where it is asked to seek, answering each seek with the position as a player does.
struct DrivenEngineLog {
    std::mutex mutex;
    PlayerReports reports;
    int token = -1;
    std::vector<qint64> seeks;

    std::size_t SeekCount() {
        const std::lock_guard lock(mutex);
        return seeks.size();
    }
    qint64 LastSeek() {
        const std::lock_guard lock(mutex);
        return seeks.empty() ? -1 : seeks.back();
    }
};
DrivenEngineLog driven;

class DrivenEngine final : public PlayerEngine {
  public:
    explicit DrivenEngine(PlayerReports reports) : reports_(std::move(reports)) {}
    void Play(const QUrl&, int token) override {
        const std::lock_guard lock(driven.mutex);
        token_ = token;
        driven.reports = reports_;
        driven.token = token;
        driven.seeks.clear();
    }
    void Toggle() override {}
    void SetPaused(bool) override {}
    void Seek(qint64 milliseconds) override {
        {
            const std::lock_guard lock(driven.mutex);
            driven.seeks.push_back(milliseconds);
        }
        reports_.position(token_, milliseconds);
    }
    void SetVolume(float) override {}
    void Stop() override {}

  private:
    PlayerReports reports_;
    int token_ = 0;
};

// A song of 200 s playing in the preview's box, its engine driven by the test.
class DrivenPlayerBoxTest : public PlayerBoxTest {
  protected:
    void SetUp() override {
        UsePlayerEngineMaker(
            [](PlayerReports reports) -> PlayerEngine* { return new DrivenEngine(reports); });
        {
            const std::lock_guard lock(driven.mutex);
            driven.token = -1;
        }
        box_ = OpenPreview();
        ASSERT_NE(box_, nullptr);
        parts_ = PartsOf(box_);
        Show("<embed src=\"http://h/a.mp3\"></embed>");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::lock_guard lock(driven.mutex);
                return driven.token >= 0;
            },
            5000));
        Report([](PlayerReports& r, int token) {
            r.duration(token, 200000);
            r.playing(token, true);
            r.position(token, 1000);
        });
        ASSERT_TRUE(box_->IsPlaying());
    }

    void TearDown() override { UsePlayerEngineMaker(&MakeMediaPlayerEngine); }

    /// Reports as the engine would, and lets the box take them in.
    void Report(const std::function<void(PlayerReports&, int)>& report) {
        {
            const std::lock_guard lock(driven.mutex);
            report(driven.reports, driven.token);
        }
        testing_support::DeliverPosted();
    }

    /// Waits for the engine to be asked to seek; where to, or -1.
    qint64 NextSeek(std::size_t before) {
        if (!QTest::qWaitFor([&] { return driven.SeekCount() > before; }, 5000)) return -1;
        testing_support::DeliverPosted();  // the engine's answer
        return driven.LastSeek();
    }

    PlayerBox* box_ = nullptr;
    BoxParts parts_{};
};

// The line sung at the position shows where the box's messages go; a message wins over it,
// and another song takes the lyrics away.
TEST_F(DrivenPlayerBoxTest, ShowsTheLyricLineSungAtThePosition) {
    QLabel* message = parts_.message;
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().isEmpty());  // no lyrics: no line
    box_->SetLyrics({{2000, "第一句"}, {5000, "사랑해 🎵"}, {9000, ""}});
    EXPECT_TRUE(message->text().isEmpty());  // at 1 s, before the first line
    const std::pair<qint64, QString> cases[] = {
        {2000, u"第一句"_s}, {4999, u"第一句"_s}, {5000, u"사랑해 🎵"_s},
        {9500, u""_s},       {3000, u"第一句"_s},  // a seek back
    };
    for (const auto& [position, line] : cases) {
        Report([position = position](PlayerReports& r, int token) { r.position(token, position); });
        EXPECT_EQ(message->text(), line) << position;
        EXPECT_EQ(box_->LyricLine(), line) << position;
    }
    Report([](PlayerReports& r, int token) { r.loading(token, true); });  // stalled for data
    EXPECT_NE(message->text(), u"第一句"_s);
    Report([](PlayerReports& r, int token) { r.loading(token, false); });
    EXPECT_EQ(message->text(), u"第一句"_s);

    const int before = [] {
        const std::lock_guard lock(driven.mutex);
        return driven.token;
    }();
    Show("<embed src=\"http://h/b.mp3\"></embed>");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(driven.mutex);
            return driven.token != before;
        },
        5000));
    Report([](PlayerReports& r, int token) {
        r.playing(token, true);
        r.position(token, 6000);
    });
    EXPECT_TRUE(box_->LyricLine().isEmpty());
    EXPECT_TRUE(message->text().isEmpty());
}

TEST_F(DrivenPlayerBoxTest, AClickOnTheGrooveJumpsThere) {
    QSlider* slider = parts_.slider;
    // Where the handle's middle can be put decides the exact place; a page step towards the
    // click would have moved 30 s only.
    const double tolerance = 200000 * 0.08;
    for (const double fraction : {0.8, 0.3, 0.95}) {
        SCOPED_TRACE(fraction);
        const double expected = 200000 * fraction;
        const QPoint at(static_cast<int>(slider->width() * fraction), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(static_cast<double>(driven.LastSeek()) - expected) < tolerance; },
            5000))
            << "last seek to " << driven.LastSeek();
        testing_support::DeliverPosted();  // the engine's answer
        EXPECT_NEAR(static_cast<double>(box_->Position()), expected, tolerance);
        EXPECT_NEAR(slider->value(), expected, tolerance);
    }
}

TEST_F(DrivenPlayerBoxTest, ArrowKeysMoveFiveSecondsAndPageKeysThirty) {
    const struct {
        const char* name;
        Qt::Key key;
        qint64 to;
    } cases[] = {
        {"right", Qt::Key_Right, 105000},    {"left", Qt::Key_Left, 95000},
        {"up", Qt::Key_Up, 105000},          {"down", Qt::Key_Down, 95000},
        {"page up", Qt::Key_PageUp, 130000}, {"page down", Qt::Key_PageDown, 70000},
        {"home", Qt::Key_Home, 0},           {"end", Qt::Key_End, 200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report([](PlayerReports& r, int token) { r.position(token, 100000); });
        ASSERT_EQ(parts_.slider->value(), 100000);
        const std::size_t before = driven.SeekCount();
        QTest::keyClick(parts_.slider, c.key);
        EXPECT_EQ(NextSeek(before), c.to);
    }
    // From near the end, a step goes no further than the end.
    Report([](PlayerReports& r, int token) { r.position(token, 198000); });
    const std::size_t before = driven.SeekCount();
    QTest::keyClick(parts_.slider, Qt::Key_PageUp);
    EXPECT_EQ(NextSeek(before), 200000);
}

TEST_F(DrivenPlayerBoxTest, TheTimeShowsElapsedAndTotal) {
    const struct {
        qint64 position;
        qint64 duration;
        QString text;
    } cases[] = {
        {65000, 200000, u"1:05 / 3:20"_s},
        {59999, 60000, u"0:59 / 1:00"_s},  // whole seconds gone by, not rounded up
        {0, 0, u"0:00 / -:--"_s},          // a total not known yet
        {3725000, 3725000, u"62:05 / 62:05"_s},
    };
    for (const auto& c : cases) {
        Report([&](PlayerReports& r, int token) {
            r.duration(token, c.duration);
            r.position(token, c.position);
        });
        EXPECT_EQ(parts_.time->text(), c.text);
    }

    // While the handle is dragged the time follows it, not the song.
    Report([](PlayerReports& r, int token) {
        r.duration(token, 200000);
        r.position(token, 10000);
    });
    parts_.slider->setSliderDown(true);
    parts_.slider->setSliderPosition(90000);
    EXPECT_EQ(parts_.time->text(), u"1:30 / 3:20"_s);
    Report([](PlayerReports& r, int token) { r.position(token, 11000); });
    EXPECT_EQ(parts_.time->text(), u"1:30 / 3:20"_s);
    parts_.slider->setSliderDown(false);
    EXPECT_EQ(box_->Position(), 11000);

    // Another song starts from nothing known.
    Show("<embed src=\"http://h/b.mp3\"></embed>");
    EXPECT_EQ(parts_.time->text(), u"0:00 / -:--"_s);
}

// The engine may call a song "playing" before it sounds; the box waits for the song to load.
TEST_F(DrivenPlayerBoxTest, PlayingIsClaimedOnlyOnceTheSongHasLoaded) {
    const int first = driven.token;
    Show("<embed src=\"http://h/b.mp3\"></embed>");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(driven.mutex);
            return driven.token != first;
        },
        5000));
    Report([](PlayerReports& r, int token) {
        r.loading(token, true);
        r.playing(token, true);
    });
    EXPECT_TRUE(box_->IsLoading());
    EXPECT_FALSE(box_->IsPlaying());
    EXPECT_EQ(parts_.button->text(), u"播放"_s);
    EXPECT_FALSE(parts_.button->isEnabled());
    Report([](PlayerReports& r, int token) { r.loading(token, false); });
    EXPECT_TRUE(box_->IsPlaying());
    EXPECT_EQ(parts_.button->text(), u"暂停"_s);
    EXPECT_TRUE(parts_.button->isEnabled());
    // Stalled for data: loading again, no pause offered.
    Report([](PlayerReports& r, int token) { r.loading(token, true); });
    EXPECT_FALSE(box_->IsPlaying());
    EXPECT_EQ(parts_.message->text(), u"正在载入…"_s);
}

// Renders the preview window playing a song with its lyric line, and failing one, to
// preview_window.png and preview_window_failed.png beside this test program, so that anyone can
// look at the bar: build/tests/preview_window.png.
using PreviewWindowRender = DrivenPlayerBoxTest;

TEST_F(PreviewWindowRender, SavesPictureUnderBuildFolder) {
    QWidget* window = runtime_.Window("PreviewWindow");
    runtime_.SetCaption("PreviewWindow", "微笑乐队 - 让我们一起微笑吧");
    runtime_.SetPicture("图片框1", PlaceholderPicture());
    runtime_.SetBrowserLyrics("超文本浏览框1",
                              {{60000, "清晨的风吹过窗台"}, {70000, "一起微笑吧"}});
    Report([](PlayerReports& r, int token) {
        r.loading(token, false);
        r.position(token, 65000);
    });
    ASSERT_EQ(parts_.message->text(), u"清晨的风吹过窗台"_s);
    ASSERT_EQ(parts_.time->text(), u"1:05 / 3:20"_s);
    const auto save = [&](const char* name) {
        const QImage image = window->grab().toImage();
        EXPECT_EQ(image.size(), QSize(485, 138) * image.devicePixelRatio());
        const std::string path = RunDirectory() + "/" + name;
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        EXPECT_TRUE(std::filesystem::exists(path));
    };
    save("preview_window.png");

    Report([](PlayerReports& r, int token) { r.failed(token, PlayerTrouble::NoOutput); });
    ASSERT_FALSE(box_->ErrorText().isEmpty());
    save("preview_window_failed.png");
}

}  // namespace
}  // namespace quillet
