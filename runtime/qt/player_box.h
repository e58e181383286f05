#pragma once

// The player box: pointed at a player page like a browser, it reads the page's
// <embed src=...> and plays that address with a small bar of its own (play/pause, position
// with elapsed and total time, volume). A page without an embed, or a song that cannot be
// played, shows a short text saying why instead.
// The sound itself is played by an engine on the player thread (player_thread.h).

#include <QString>
#include <QWidget>
#include <memory>
#include <thread>

#include "runtime/timed_lines.h"

class QLabel;
class QUrl;
class QSlider;
class QToolButton;

namespace quillet {

class PlayerEngineHandle;
struct PlayerReports;
enum class PlayerTrouble;

/// The address of the first <embed>'s src in an HTML page, entities decoded; empty when the
/// page has none.
QString EmbedAddress(const QString& page);

/// The bar's time: elapsed and total as m:ss / m:ss (minutes go past 59); a total not known
/// yet shows as -:--.
QString PlayerTimeText(qint64 elapsedMs, qint64 totalMs);

/// The position slider's steps in milliseconds: arrow keys, and page keys.
inline constexpr int SeekStepMs = 5000;
inline constexpr int SeekPageMs = 30000;

class PlayerBox : public QWidget {
    Q_OBJECT

  public:
    explicit PlayerBox(QWidget* parent = nullptr);
    ~PlayerBox() override;

    /// Reads the page at `address` (a local path or a file: URL) and plays its embed.
    void Navigate(const QString& address);
    /// Stops playing and lets go of the stream, and of the song's lyrics.
    void Stop();
    /// The song's lyrics: the line sung at the position shows where the message goes, while
    /// there is no message.
    void SetLyrics(TimedLines lyrics);
    /// The lyric line shown, empty when none.
    QString LyricLine() const;

    /// The address being played, empty when none.
    QString Source() const { return source_; }
    /// The error text shown, empty while the song loads or plays; for a song that plays on
    /// without a sound output, why it is not heard.
    QString ErrorText() const { return error_.isEmpty() ? silence_ : error_; }
    /// Whether the song is being fetched and opened: it does not sound yet.
    bool IsLoading() const { return loading_ && !failed_; }
    /// Whether the song sounds, as last reported by the engine.
    bool IsPlaying() const { return playing_ && !loading_ && !failed_; }
    /// The song's position in milliseconds, as last reported by the engine.
    qint64 Position() const { return positionMs_; }

    /// Remote control, as the bar's own controls do (the desktop's media keys and panels).
    /// Stopped: no song, a song that cannot play, or one stopped at its start.
    enum class Status { Stopped, Paused, Playing };
    Status PlaybackStatus() const;
    /// The song's length in milliseconds, 0 while not known.
    qint64 Duration() const { return durationMs_; }
    /// Whether a song is there to be played and paused, and whether it can be sought in.
    bool CanPlay() const { return !source_.isEmpty() && !failed_; }
    bool CanSeek() const { return CanPlay() && durationMs_ > 0; }
    void Resume();
    void Pause();
    void Toggle();
    /// Pauses and goes back to the start; Resume plays from there.
    void StopToStart();
    /// Goes to `milliseconds` (kept within the song); Position() follows once the engine
    /// reports it.
    void SeekTo(qint64 milliseconds);
    /// The volume slider's value as 0 to 1.
    double Volume() const;
    void SetVolume(double volume);

  Q_SIGNALS:
    /// Something shown changed: the song, its state, length or position.
    void Changed();
    /// The position was moved to `milliseconds` by a seek, not by playing on.
    void PositionJumped(qint64 milliseconds);
    void VolumeChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    class Mailbox;

    PlayerReports Reports();
    void Play(const QUrl& song);
    void KeepInsideWindow();
    void Fail(PlayerTrouble trouble);
    void ExplainStreamFailure();
    void ShowError(const QString& text);
    void ShowMissingEngine();
    void Refresh();

    QLabel* message_;
    QToolButton* playButton_;
    QSlider* position_;
    QLabel* time_;
    QSlider* volume_;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<PlayerEngineHandle> engine_;
    int token_ = 0;  ///< the song shown; reports of earlier ones are dropped
    QString source_;
    QString error_;
    QString silence_;       ///< why the song, which plays on, is not heard
    bool playing_ = false;  ///< the engine's playback state, which may claim "playing" early
    bool loading_ = false;
    bool failed_ = false;         ///< the song cannot play; error_ says why once that is known
    bool engineMissing_ = false;  ///< the player module could not be loaded
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
    TimedLines lyrics_;
    bool stopped_ = false;  ///< stopped at the start by StopToStart, until played again
    std::jthread check_;    ///< finds out why the stream failed; stopped with the song
};

/// Makes the player box inside `placeholder` (once; later calls find it).
PlayerBox* MakePlayerBox(QWidget* placeholder);

/// The player box inside `placeholder`, if made.
PlayerBox* PlayerBoxIn(QWidget* placeholder);

/// Chooses the media backend before the first player is made: GStreamer, unless the
/// environment names another. Call before any thread starts (it sets an environment variable).
void PreparePlayerBackend();

}  // namespace quillet
