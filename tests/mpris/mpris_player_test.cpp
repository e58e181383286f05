// The preview as an MPRIS player on the test's private session bus: what playerctl sees and
// does, what a desktop panel is told, the bus name's coming and going.

#include "runtime/qt/mpris_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <cstdlib>

#include "app/placeholder_picture.h"
#include "app/preview_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "runtime/qt/player_box.h"
#include "tests/support/standin_process.h"
#include "tests/window/window_fixture.h"

namespace quillet {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing_support::ReadFileBytes;

const QString ObjectPath = u"/org/mpris/MediaPlayer2"_s;
const QString RootInterface = u"org.mpris.MediaPlayer2"_s;
const QString PlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString WellKnownName = u"org.mpris.MediaPlayer2.quillet"_s;
const QString FirstSongTrack = u"/io/github/quillet/track/MUSIC_5f1001"_s;

TEST(MprisTrackPath, NamesEveryIdByAValidPathOfItsOwn) {
    const struct {
        QString id;
        QString path;
    } cases[] = {
        {u"MUSIC_1001"_s, u"/t/MUSIC_5f1001"_s},
        {u"MUSIC5f1001"_s, u"/t/MUSIC5f1001"_s},  // not the same as the one above
        {u"a/b.c d"_s, u"/t/a_2fb_2ec_20d"_s},
        {u"歌"_s, u"/t/_e6_ad_8c"_s},  // the bytes of its UTF-8
        {u""_s, u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MprisTrackPath(u"/t"_s, c.id), c.path);
        EXPECT_EQ(QDBusObjectPath(c.path).path(), c.path);  // a valid object path
    }
}

// A value of a{sv} as a map, whether it came as a map or still marshalled.
QVariantMap AsMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value);
    return value.toMap();
}

// Records what the player announces, as a desktop panel listens.
class Listener : public QObject {
    Q_OBJECT
  public:
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

  public Q_SLOTS:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        if (interface != PlayerInterface) return;
        QVariantMap plain;
        for (auto it = changed.begin(); it != changed.end(); ++it) {
            plain.insert(it.key(),
                         it.key() == u"Metadata"_s ? QVariant(AsMap(it.value())) : it.value());
        }
        changes.push_back(plain);
    }
    void Seeked(qlonglong position) { seeks.push_back(position); }
};

// The whole program against the stand-in service, its preview an MPRIS player; a second
// connection to the bus plays the desktop.
class MprisTest : public testing_support::WindowTest {
  protected:
    MprisTest()
        : service_({"--song-bytes", "800000"}),  // 50 s of sound
          commands_(
              runtime_, [this] { return client_.SaveDirectory(); }, SingleHost(service_.HostPort()),
              [](const Text&) { return true; }),
          desktop_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"desktop"_s)) {
        ConnectCommands(client_, commands_);
        runtime_.UseMpris(Names());
    }
    ~MprisTest() override { QDBusConnection::disconnectFromBus(u"desktop"_s); }

    void SetUp() override {
        ASSERT_FALSE(service_.HostPort().empty());
        ASSERT_TRUE(desktop_.isConnected()) << "no private session bus";
    }

    static MprisNames Names() {
        return {.busName = u"quillet"_s,
                .identity = u"Quillet Music"_s,
                .desktopEntry = u"io.github.quillet.Quillet"_s,
                .trackPath = u"/io/github/quillet/track"_s};
    }

    // Searches, resolves the first song and previews it, as the menu does; the player box
    // once it plays.
    PlayerBox* PreviewFirstSong() {
        OpenMain();
        commands_.SearchSongs("微笑");
        runtime_.SongList().SetSelectedRow(0);
        commands_.ResolveSongAddress();
        commands_.OpenPreview();
        QWidget* preview = runtime_.Window("PreviewWindow");
        if (!preview) return nullptr;
        PlayerBox* box = PlayerBoxIn(preview->findChild<QWidget*>(u"超文本浏览框1"_s));
        EXPECT_NE(box, nullptr);
        if (!box) return nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return box->Position() >= 300 && box->CanSeek(); }, 10000))
            << box->ErrorText().toStdString();
        return box;
    }

    QString BusNameOf(PlayerBox* box) {
        MprisPlayer* player = MprisPlayerOf(box);
        EXPECT_NE(player, nullptr);
        if (!player) return {};
        EXPECT_TRUE(QTest::qWaitFor([&] { return !player->BusName().isEmpty(); }, 5000));
        return player->BusName();
    }

    bool NameOnBus(const QString& name) {
        return desktop_.interface()->isServiceRegistered(name).value();
    }

    // Calls the player as the desktop would; the program answers on this thread, so the call
    // is waited for with the events handled.
    QDBusMessage Call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(WellKnownName, ObjectPath, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = desktop_.asyncCall(call, 5000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        return pending.reply();
    }
    QVariant Property(const QString& name, const QString& interface = PlayerInterface) {
        const QDBusMessage reply =
            Call(u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {interface, name});
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    void SetProperty(const QString& name, const QVariant& value) {
        Call(u"org.freedesktop.DBus.Properties"_s, u"Set"_s,
             {PlayerInterface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    void Listen() {
        for (const auto& [member, slot] :
             {std::pair{u"PropertiesChanged"_s,
                        SLOT(PropertiesChanged(QString, QVariantMap, QStringList))},
              std::pair{u"Seeked"_s, SLOT(Seeked(qlonglong))}}) {
            const QString interface =
                member == u"Seeked"_s ? PlayerInterface : u"org.freedesktop.DBus.Properties"_s;
            ASSERT_TRUE(
                desktop_.connect(QString(), ObjectPath, interface, member, &listener_, slot));
        }
    }
    // The last value announced for a property, invalid when none was.
    QVariant Announced(const QString& property) {
        for (auto it = listener_.changes.rbegin(); it != listener_.changes.rend(); ++it) {
            if (it->contains(property)) return it->value(property);
        }
        return {};
    }

    testing_support::StandinProcess service_;
    SongCommands commands_;
    QDBusConnection desktop_;
    Listener listener_;
};

// playerctl, with its standard output; empty when it failed.
QString Playerctl(const QStringList& arguments) {
    QProcess process;
    process.start(u"playerctl"_s, arguments);
    // The program answers playerctl on this thread: its events are handled meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        << arguments.join(u' ').toStdString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST_F(MprisTest, PlayerctlSeesAndControlsThePreview) {
    if (QStandardPaths::findExecutable(u"playerctl"_s).isEmpty()) {
        GTEST_SKIP() << "playerctl is not installed (scripts/install-deps.sh installs it)";
    }
    PlayerBox* box = PreviewFirstSong();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BusNameOf(box), WellKnownName);
    EXPECT_TRUE(Playerctl({u"-l"_s}).split(u'\n').contains(u"quillet"_s));
    const QStringList quillet{u"-p"_s, u"quillet"_s};
    // playerctl quotes an object path.
    EXPECT_EQ(
        Playerctl(quillet + QStringList{u"metadata"_s, u"--format"_s,
                                        u"{{title}}|{{artist}}|{{album}}|{{mpris:trackid}}"_s})
            .remove(u'\''),
        u"让我们一起微笑吧|微笑乐队|微笑专辑|"_s + FirstSongTrack);
    EXPECT_EQ(Playerctl(quillet + QStringList{u"status"_s}), u"Playing"_s);

    // Pausing pauses the box: its position holds.
    Playerctl(quillet + QStringList{u"pause"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->IsPlaying(); }, 5000));
    EXPECT_EQ(Playerctl(quillet + QStringList{u"status"_s}), u"Paused"_s);
    const qint64 paused = box->Position();
    EXPECT_FALSE(QTest::qWaitFor([&] { return box->Position() > paused + 200; }, 600));
    Playerctl(quillet + QStringList{u"play-pause"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() > paused + 200; }, 5000));
    EXPECT_EQ(Playerctl(quillet + QStringList{u"status"_s}), u"Playing"_s);

    // The volume is the box's slider.
    Playerctl(quillet + QStringList{u"volume"_s, u"0.3"_s});
    EXPECT_EQ(box->findChild<QSlider*>(u"playerVolume"_s)->value(), 30);
    EXPECT_EQ(Playerctl(quillet + QStringList{u"volume"_s}), u"0.300000"_s);

    // A jump to 20 s, and the position read back.
    Playerctl(quillet + QStringList{u"position"_s, u"20"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Position() >= 20000; }, 5000));
    EXPECT_GE(Playerctl(quillet + QStringList{u"position"_s}).toDouble(), 20.0);

    // Stop goes back to the start and stays there; play starts again.
    Playerctl(quillet + QStringList{u"stop"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Position() < 1000 && !box->IsPlaying(); }));
    EXPECT_EQ(Playerctl(quillet + QStringList{u"status"_s}), u"Stopped"_s);
    EXPECT_FALSE(QTest::qWaitFor([&] { return box->Position() > 1000; }, 600));
    Playerctl(quillet + QStringList{u"play"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->IsPlaying(); }, 5000));
    EXPECT_EQ(Playerctl(quillet + QStringList{u"status"_s}), u"Playing"_s);

    // Closing the window ends the player.
    runtime_.Window("PreviewWindow")->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !NameOnBus(WellKnownName); }, 5000));
    EXPECT_FALSE(Playerctl({u"-l"_s}).split(u'\n').contains(u"quillet"_s));
}

TEST_F(MprisTest, TellsTheDesktopWhatChangesAndWhereItJumps) {
    Listen();
    PlayerBox* box = PreviewFirstSong();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(BusNameOf(box), WellKnownName);
    EXPECT_EQ(Property(u"Identity"_s, RootInterface).toString(), u"Quillet Music"_s);
    EXPECT_EQ(Property(u"DesktopEntry"_s, RootInterface).toString(),
              u"io.github.quillet.Quillet"_s);

    // The picture shown is named to the desktop: the artist's, once it has come in place of
    // the placeholder.
    ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
    testing_support::DeliverPosted();
    auto artBytes = [](const QVariantMap& metadata) {
        const QUrl art(metadata.value(u"mpris:artUrl"_s).toString());
        return art.isLocalFile() ? ReadFileBytes(art.toLocalFile().toStdString()) : "";
    };
    QVariantMap metadata = AsMap(Property(u"Metadata"_s));
    const std::string artist = service_.Get("/pic/MUSIC_1001.jpg");
    EXPECT_TRUE(artBytes(metadata) == artist);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return artBytes(Announced(u"Metadata"_s).toMap()) == artist; }, 2000));
    EXPECT_EQ(metadata.value(u"xesam:title"_s).toString(), u"让我们一起微笑吧"_s);
    EXPECT_EQ(metadata.value(u"mpris:trackid"_s).value<QDBusObjectPath>().path(), FirstSongTrack);
    EXPECT_LE(std::llabs(metadata.value(u"mpris:length"_s).toLongLong() - 50000000), 500000);

    // While it only plays on, nothing is announced: the position is read when wanted.
    listener_.changes.clear();
    QTest::qWait(800);
    EXPECT_TRUE(listener_.changes.empty()) << listener_.changes.size();
    EXPECT_LE(std::llabs(Property(u"Position"_s).toLongLong() / 1000 - box->Position()), 300);

    Call(PlayerInterface, u"Pause"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Announced(u"PlaybackStatus"_s) == u"Paused"_s; }));
    EXPECT_FALSE(box->IsPlaying());

    // Seeks and jumps are told by Seeked, where they go.
    const qint64 from = box->Position();
    Call(PlayerInterface, u"Seek"_s, {qlonglong(3000000)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener_.seeks.empty(); }));
    EXPECT_LE(std::llabs(listener_.seeks.back() - (from + 3000) * 1000), 100000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() >= from + 2900; }, 5000));

    // SetPosition counts only for the song playing, and within it.
    const struct {
        QString track;
        qlonglong position;
        bool moves;
    } jumps[] = {
        {u"/io/github/quillet/track/MUSIC_5f1006"_s, 10000000, false},
        {FirstSongTrack, 60000000, false},  // past the end of the 50 s song
        {FirstSongTrack, -1, false},
        {FirstSongTrack, 10000000, true},
    };
    for (const auto& jump : jumps) {
        listener_.seeks.clear();
        Call(PlayerInterface, u"SetPosition"_s,
             {QVariant::fromValue(QDBusObjectPath(jump.track)), jump.position});
        EXPECT_EQ(
            QTest::qWaitFor([&] { return !listener_.seeks.empty(); }, jump.moves ? 5000 : 300),
            jump.moves)
            << jump.track.toStdString() << " " << jump.position;
    }
    EXPECT_EQ(listener_.seeks, std::vector<qlonglong>{10000000});
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Position() == 10000; }, 5000));

    // The volume both ways: set by the desktop, moved in the box.
    auto* volume = box->findChild<QSlider*>(u"playerVolume"_s);
    SetProperty(u"Volume"_s, 0.25);
    EXPECT_EQ(volume->value(), 25);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Announced(u"Volume"_s) == 0.25; }));
    volume->setValue(70);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Announced(u"Volume"_s) == 0.7; }));

    for (const QVariantMap& change : listener_.changes) {
        EXPECT_FALSE(change.contains(u"Position"_s));
    }
}

TEST_F(MprisTest, AnotherInstanceHoldingTheNameGetsItsOwnAndClosingGivesItBack) {
    // Another player holds the well-known name: this one takes its instance's name.
    ASSERT_TRUE(desktop_.registerService(WellKnownName));
    PlayerBox* box = PreviewFirstSong();
    ASSERT_NE(box, nullptr);
    const QString instance = WellKnownName + u".instance"_s + QString::number(getpid());
    EXPECT_EQ(BusNameOf(box), instance);
    EXPECT_TRUE(NameOnBus(instance));

    // Quit closes the preview, which ends the player; the main window stays.
    QDBusMessage quit =
        QDBusMessage::createMethodCall(instance, ObjectPath, RootInterface, u"Quit"_s);
    QDBusPendingCall pending = desktop_.asyncCall(quit, 5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runtime_.Window("PreviewWindow") == nullptr; }));
    EXPECT_FALSE(pending.isError());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !NameOnBus(instance); }, 5000));
    EXPECT_NE(runtime_.Window("MainWindow"), nullptr);

    // Once the name is free, the next preview takes it; its window's close gives it back.
    ASSERT_TRUE(desktop_.unregisterService(WellKnownName));
    commands_.OpenPreview();
    QWidget* preview = runtime_.Window("PreviewWindow");
    ASSERT_NE(preview, nullptr);
    box = PlayerBoxIn(preview->findChild<QWidget*>(u"超文本浏览框1"_s));
    EXPECT_EQ(BusNameOf(box), WellKnownName);
    EXPECT_EQ(Property(u"CanQuit"_s, RootInterface), QVariant(true));
    preview->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !NameOnBus(WellKnownName); }, 5000));
}

TEST_F(MprisTest, WithoutASessionBusThePreviewPlaysAllTheSame) {
    QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"none"_s);
    MprisNames names = Names();
    names.connection = u"none"_s;
    runtime_.UseMpris(names);
    PlayerBox* box = PreviewFirstSong();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsPlaying());
    EXPECT_TRUE(MprisPlayerOf(box)->BusName().isEmpty());
    EXPECT_FALSE(NameOnBus(WellKnownName));
    runtime_.Window("PreviewWindow")->close();
    testing_support::DeliverPosted();
    EXPECT_EQ(runtime_.Window("PreviewWindow"), nullptr);
    QDBusConnection::disconnectFromBus(u"none"_s);
}

}  // namespace
}  // namespace quillet

#include "mpris_player_test.moc"
