#pragma once

// A player box as an MPRIS 2 media player on the session bus, so that the desktop's media keys,
// its panels and playerctl show and control it. The player is on the bus from when its box's
// window opens until that window closes. Without a session bus there is no player, and no
// error either. Nothing here waits on the bus.

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace quillet {

class PlayerBox;

/// What the desktop is told of the program.
struct MprisNames {
    QString busName = {};       ///< the last part of org.mpris.MediaPlayer2.<busName>
    QString identity = {};      ///< the program's name as users know it
    QString desktopEntry = {};  ///< the desktop entry's id, without ".desktop"
    QString trackPath = {};     ///< the object path under which the songs' ids are named
    /// A connection made by QDBusConnection::connectToBus, by its name; empty for the session
    /// bus.
    QString connection = {};
};

/// The song a player box plays, as the desktop shows it.
struct MprisSong {
    QString title = {};
    QString artist = {};
    QString album = {};
    QString trackId = {};      ///< the song's id; empty when it has none
    QString picturePath = {};  ///< a file showing the song's picture; empty for none
};

/// The object path of the song `trackId` under `trackPath`: letters and digits stand, every
/// other byte of its UTF-8 becomes "_" and two hex digits, so different ids never share a path.
/// An empty id names no track.
QString MprisTrackPath(const QString& trackPath, const QString& trackId);

class MprisPlayer : public QObject {
    Q_OBJECT

  public:
    /// Puts `box` on the bus while its window is open; owned by the box.
    MprisPlayer(PlayerBox* box, MprisNames names);
    ~MprisPlayer() override;

    void SetSong(MprisSong song);

    /// The bus name taken, empty while none is (yet).
    QString BusName() const { return busName_; }

    // What the D-Bus interfaces read and call.
    PlayerBox& Box() const { return *box_; }
    const MprisNames& Names() const { return names_; }
    QString CurrentTrackPath() const;
    QVariantMap Metadata() const;
    QString Status() const;
    /// Closes the box's window, which ends the player.
    void Quit();
    /// Brings the box's window to the front.
    void Raise();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Register();
    void RequestName(const QString& name, bool fallBack);
    void Unregister();
    /// Tells the desktop what changed since it was told last, once per turn of the event loop.
    void NoteChange();
    void AnnounceChanges();
    QVariantMap PlayerProperties() const;

    PlayerBox* box_;
    const MprisNames names_;
    MprisSong song_;
    QString busName_;
    bool registered_ = false;
    bool announcing_ = false;  ///< an announcement is queued
    QVariantMap announced_;    ///< the player's properties as last announced
};

/// The MPRIS player of `box`, if it has one.
MprisPlayer* MprisPlayerOf(PlayerBox* box);

}  // namespace quillet
