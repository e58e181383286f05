/*
 * Publishes a PlayerBox on D-Bus as an MPRIS 2 player. Two adaptors, children of the MprisPlayer,
 * export the root and Player interfaces at one object path and pass reads and calls on to the
 * player and its box. Register exports the object and then asks for the well-known name
 * asynchronously, with one fallback to a per-process name. Unregister runs on the window's close
 * and in the destructor; it gives the name back and removes the object. Box signals feed
 * NoteChange, which folds them into one PropertiesChanged signal per event-loop turn carrying only
 * the properties that differ from announced_.
 */
#include "runtime/qt/mpris_player.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "runtime/qt/player_box.h"

namespace quillet {
namespace {

using namespace Qt::Literals::StringLiterals;

// Both adaptors are exported at this one path; PlayerInterface names the interface that
// PropertiesChanged reports on.
const QString ObjectPath = u"/org/mpris/MediaPlayer2"_s;
const QString PlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;

// An empty connection name picks the session bus; any other name refers to a connection opened
// earlier under that name, and Register checks isConnected before exporting anything.
QDBusConnection BusOf(const MprisNames& names) {
    return names.connection.isEmpty() ? QDBusConnection::sessionBus()
                                      : QDBusConnection(names.connection);
}

// A call to the bus daemon itself, where well-known names are requested and released.
QDBusMessage BusDaemonCall(const QString& method) {
    return QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                          u"org.freedesktop.DBus"_s, method);
}

// Given back without waiting for the answer.
void ReleaseName(QDBusConnection bus, const QString& name) {
    QDBusMessage call = BusDaemonCall(u"ReleaseName"_s);
    call << name;
    bus.send(call);
}

}  // namespace

// org.mpris.MediaPlayer2: the program behind the player.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

  public:
    // Parented to the player, so QDBusConnection::ExportAdaptors finds it when Register exports
    // the player, and it is deleted along with the player.
    explicit MprisRootAdaptor(MprisPlayer* player)
        : QDBusAbstractAdaptor(player), player_(player) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    // Quit and Raise are honoured through MprisPlayer::Quit and Raise; no track list is offered.
    bool HasTrackList() const { return false; }
    QString Identity() const { return player_->Names().identity; }
    QString DesktopEntry() const { return player_->Names().desktopEntry; }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

  public Q_SLOTS:
    void Raise() { player_->Raise(); }
    void Quit() { player_->Quit(); }

  private:
    MprisPlayer* player_;
};

// org.mpris.MediaPlayer2.Player: the song and its controls. Times are microseconds.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoNext)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPlay)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

  public:
    explicit MprisPlayerAdaptor(MprisPlayer* player)
        : QDBusAbstractAdaptor(player), player_(player) {}

    QString PlaybackStatus() const { return player_->Status(); }
    // MinimumRate and MaximumRate read this getter too, so clients see only 1.0.
    double Rate() const { return 1.0; }
    // One speed only; a rate of 0 asks for a pause.
    void SetRate(double rate) {
        if (rate == 0.0) Box().Pause();
    }
    QVariantMap Metadata() const { return player_->Metadata(); }
    double Volume() const { return Box().Volume(); }
    void SetVolume(double volume) { Box().SetVolume(volume); }
    // The box counts milliseconds and MPRIS counts microseconds: 1500 ms is reported as 1500000.
    qlonglong Position() const { return Box().Position() * 1000; }
    // CanGoPrevious reads this getter as well, and Next and Previous do nothing, so both
    // directions are refused.
    bool CanGoNext() const { return false; }
    // CanPause reads the same getter as CanPlay.
    bool CanPlay() const { return Box().CanPlay(); }
    bool CanSeek() const { return Box().CanSeek(); }
    bool CanControl() const { return true; }

  public Q_SLOTS:
    void Next() {}
    void Previous() {}
    void Play() { Box().Resume(); }
    void Pause() { Box().Pause(); }
    void PlayPause() { Box().Toggle(); }
    void Stop() { Box().StopToStart(); }
    // A seek past the end would go to the next song, and there is none.
    void Seek(qlonglong offset) {
        if (!Box().CanSeek()) return;
        // The offset is in microseconds and may be negative, and a target before the start is
        // clamped to 0: at 5000 ms with an offset of -10000000 the target is -5000, which becomes
        // 0.
        const qint64 to = std::max<qint64>(Box().Position() + offset / 1000, 0);
        if (to > Box().Duration()) return;
        Box().SeekTo(to);
    }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        // Only a position for the current song counts: the client's track id must equal the path
        // built from the current song's id.
        if (!Box().CanSeek() || trackId.path() != player_->CurrentTrackPath()) return;
        // The position is in microseconds but is compared in milliseconds with the duration;
        // negative or past-the-end positions are ignored.
        if (position < 0 || position / 1000 > Box().Duration()) return;
        Box().SeekTo(position / 1000);
    }
    void OpenUri(const QString&) {}

  Q_SIGNALS:
    // Emitted in microseconds from the constructor's PositionJumped connection.
    void Seeked(qlonglong Position);

  private:
    PlayerBox& Box() const { return player_->Box(); }

    MprisPlayer* player_;
};

// Example: trackPath "/x" and id "a b" give "/x/a_20b". An underscore is escaped too (as _5f),
// which keeps escapes unambiguous, and each non-ASCII character yields one _xx per UTF-8 byte in
// lower-case hex.
QString MprisTrackPath(const QString& trackPath, const QString& trackId) {
    if (trackId.isEmpty()) return u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s;
    QString path = trackPath + u'/';
    for (const char byte : trackId.toUtf8()) {
        // Unsigned, so QString::number gives two hex digits for bytes above 0x7f rather than a
        // negative number.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            path += QLatin1Char(byte);
        } else {
            // Padded to two digits: a tab, 0x9, becomes "_09".
            path += u'_' + QString::number(c, 16).rightJustified(2, u'0');
        }
    }
    return path;
}

MprisPlayer::MprisPlayer(PlayerBox* box, MprisNames names)
    : QObject(box), box_(box), names_(std::move(names)) {
    setObjectName(u"mprisPlayer"_s);
    new MprisRootAdaptor(this);
    auto* player = new MprisPlayerAdaptor(this);
    connect(box_, &PlayerBox::Changed, this, &MprisPlayer::NoteChange);
    connect(box_, &PlayerBox::VolumeChanged, this, &MprisPlayer::NoteChange);
    // The byte count arrives in milliseconds and is multiplied into microseconds; the lambda's
    // context is the adaptor, so it is dropped with it.
    connect(box_, &PlayerBox::PositionJumped, player,
            [player](qint64 milliseconds) { emit player->Seeked(milliseconds * 1000); });
    // Watching the window lets its close unregister at once, through eventFilter.
    box_->window()->installEventFilter(this);
    // Called last, because ExportAdaptors exports only the adaptors already attached.
    Register();
}

MprisPlayer::~MprisPlayer() {
    // Does nothing when the close event has already run Unregister.
    Unregister();
}

bool MprisPlayer::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window ends the player at once, not when the window is deleted later.
    if (watched == box_->window() && event->type() == QEvent::Close) Unregister();
    // The event is never consumed, so the close goes ahead.
    return QObject::eventFilter(watched, event);
}

void MprisPlayer::Register() {
    QDBusConnection bus = BusOf(names_);
    if (!bus.isConnected()) return;  // no session bus: no player
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) return;
    registered_ = true;
    // The properties at registration are the baseline, so the first PropertiesChanged carries only
    // what differs from them.
    announced_ = PlayerProperties();
    RequestName(u"org.mpris.MediaPlayer2."_s + names_.busName, true);
}

// Asks for `name` without queueing for it; when another program holds it and `fallBack`,
// for this instance's own name, as the desktop expects of a second instance. A name granted
// after the window has closed is given back.
void MprisPlayer::RequestName(const QString& name, bool fallBack) {
    QDBusConnection bus = BusOf(names_);
    QDBusMessage call = BusDaemonCall(u"RequestName"_s);
    // The bus daemon's do-not-queue flag: a name held elsewhere is refused rather than waited for.
    constexpr uint DoNotQueue = 4;
    call << name << DoNotQueue;
    // The watcher belongs to the application, not the player, so the reply is still handled after
    // the player is deleted; the QPointer tells whether the player still exists.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    const QPointer<MprisPlayer> player(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [player, bus, name, fallBack](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // Reply codes of RequestName; any other code, or an error, leaves the name
                // unowned.
                constexpr uint PrimaryOwner = 1, AlreadyOwner = 4;
                const bool owned = !reply.isError() &&
                                   (reply.value() == PrimaryOwner || reply.value() == AlreadyOwner);
                // A name granted to a player that is gone or unregistered would otherwise stay
                // owned by this process, so it is released.
                if (!player || !player->registered_) {
                    if (owned) ReleaseName(bus, name);
                    return;
                }
                if (owned) {
                    player->busName_ = name;
                } else if (fallBack && !reply.isError()) {
                    player->RequestName(name + u".instance"_s + QString::number(getpid()), false);
                }
            });
}

void MprisPlayer::Unregister() {
    // registered_ makes this idempotent, and clearing it also stops pending name replies and
    // queued announcements from acting.
    if (!registered_) return;
    registered_ = false;
    QDBusConnection bus = BusOf(names_);
    if (!busName_.isEmpty()) ReleaseName(bus, busName_);
    busName_.clear();
    bus.unregisterObject(ObjectPath);
}

void MprisPlayer::SetSong(MprisSong song) {
    song_ = std::move(song);
    NoteChange();
}

QString MprisPlayer::CurrentTrackPath() const {
    return MprisTrackPath(names_.trackPath, song_.trackId);
}

QVariantMap MprisPlayer::Metadata() const {
    // With no source, no id and no title, the metadata is an empty map.
    if (box_->Source().isEmpty() && song_.trackId.isEmpty() && song_.title.isEmpty()) return {};
    QVariantMap metadata{
        {u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(CurrentTrackPath()))}};
    if (!song_.title.isEmpty()) metadata[u"xesam:title"_s] = song_.title;
    if (!song_.artist.isEmpty()) metadata[u"xesam:artist"_s] = QStringList{song_.artist};
    if (!song_.album.isEmpty()) metadata[u"xesam:album"_s] = song_.album;
    if (!song_.picturePath.isEmpty()) {
        // toEncoded percent-encodes the file URL into ASCII, so the Latin-1 conversion loses
        // nothing.
        metadata[u"mpris:artUrl"_s] =
            QString::fromLatin1(QUrl::fromLocalFile(song_.picturePath).toEncoded());
    }
    // The length is given only when known, in microseconds: a song of 180000 ms gives 180000000.
    if (box_->Duration() > 0) metadata[u"mpris:length"_s] = qlonglong(box_->Duration() * 1000);
    return metadata;
}

QString MprisPlayer::Status() const {
    // Any box status other than Playing or Paused reads as Stopped.
    switch (box_->PlaybackStatus()) {
        case PlayerBox::Status::Playing:
            return u"Playing"_s;
        case PlayerBox::Status::Paused:
            return u"Paused"_s;
        default:
            return u"Stopped"_s;
    }
}

void MprisPlayer::Quit() {
    // After the call has been answered: the close ends the player.
    QTimer::singleShot(0, box_->window(), &QWidget::close);
}

void MprisPlayer::Raise() {
    QWidget* window = box_->window();
    // The minimised bit is cleared first, so that show and raise bring back a minimised window
    // instead of leaving it iconified.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Every property that is announced when it changes; the position is read when wanted, and
// jumps are told by Seeked.
QVariantMap MprisPlayer::PlayerProperties() const {
    // CanPause mirrors CanPlay here as it does on the adaptor, so announced values and read values
    // agree.
    return {{u"PlaybackStatus"_s, Status()},  {u"Metadata"_s, Metadata()},
            {u"Volume"_s, box_->Volume()},    {u"CanPlay"_s, box_->CanPlay()},
            {u"CanPause"_s, box_->CanPlay()}, {u"CanSeek"_s, box_->CanSeek()}};
}

void MprisPlayer::NoteChange() {
    // Several changes in one event-loop turn start one timer; with this as the timer's context,
    // the timer is dropped if the player is deleted first.
    if (!registered_ || announcing_) return;
    announcing_ = true;
    QTimer::singleShot(0, this, [this] {
        announcing_ = false;
        AnnounceChanges();
    });
}

void MprisPlayer::AnnounceChanges() {
    if (!registered_) return;
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        // A key missing from announced_ yields an invalid QVariant, which compares unequal to any
        // value here.
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    }
    // No signal is sent when a change reverts before the timer fires.
    if (changed.isEmpty()) return;
    announced_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The arguments are the interface, the changed properties, and an empty list of invalidated
    // ones.
    signal << PlayerInterface << changed << QStringList();
    BusOf(names_).send(signal);
}

MprisPlayer* MprisPlayerOf(PlayerBox* box) {
    // The player is a direct QObject child of the box, as set in MprisPlayer's constructor.
    return box ? box->findChild<MprisPlayer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace quillet

#include "mpris_player.moc"
