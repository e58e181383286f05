#pragma once

// The sound player behind the player box, apart from the box so that Qt Multimedia and the
// sound libraries are loaded only when the first preview needs them, and so that the player
// can work on a thread of its own: setting up and tearing down a stream takes GStreamer tens
// of milliseconds that the window must not wait for.

#include <QString>
#include <QUrl>
#include <functional>

namespace quillet {

/// Why an engine cannot play a song.
enum class PlayerTrouble {
    Stream,    ///< the stream could not be fetched or opened, or holds no sound
    NoOutput,  ///< the machine has no sound output: the song plays on, in silence
};

/// What an engine reports. Each report carries the token of the Play it belongs to, so that
/// news of an earlier song is told apart. Called on the engine's thread.
struct PlayerReports {
    std::function<void(int token, bool playing)> playing;
    /// Whether the song is being fetched and opened, not yet sounding (or stalled for data).
    std::function<void(int token, bool loading)> loading;
    std::function<void(int token, qint64 milliseconds)> duration;
    std::function<void(int token, qint64 milliseconds)> position;
    /// The song cannot be played. Reported once or more for one song.
    std::function<void(int token, PlayerTrouble trouble)> failed;
};

/// One song at a time. Made, called and deleted on one thread, which runs an event loop.
class PlayerEngine {
  public:
    virtual ~PlayerEngine() = default;
    /// Stops the song playing and plays `song`.
    virtual void Play(const QUrl& song, int token) = 0;
    /// Pauses a playing song; plays a paused or stopped one again.
    virtual void Toggle() = 0;
    /// Pauses a playing song (true), or plays a paused or stopped one again (false).
    virtual void SetPaused(bool paused) = 0;
    virtual void Seek(qint64 milliseconds) = 0;
    /// 0 to 1.
    virtual void SetVolume(float volume) = 0;
    /// Stops playing and lets go of the stream.
    virtual void Stop() = 0;
};

using PlayerEngineMaker = PlayerEngine* (*)(PlayerReports reports);

/// The name under which the quillet-player module exports its PlayerEngineMaker.
inline constexpr char PlayerEngineEntry[] = "quillet_make_player_engine";

/// The version of what the program and the module share: PlayerReports, PlayerEngine and the
/// maker's signature. Raise it whenever one of them changes, so that a module left from
/// another build is refused instead of handed objects of another layout.
inline constexpr int PlayerModuleVersion = 3;
/// The name under which the module exports `int ()`, the PlayerModuleVersion it was built
/// with. A plain C function, so that any module can be asked safely.
inline constexpr char PlayerModuleVersionEntry[] = "quillet_player_module_version";

/// The engine over Qt Multimedia, for programs that link it instead of loading the module.
PlayerEngine* MakeMediaPlayerEngine(PlayerReports reports);

/// Whether the machine has a sound output: the engine over Qt Multimedia asks before each
/// song, since without one GStreamer plays into a silent fake sink and the song would seem
/// to play. Programs that mean to play into that sink replace the check.
using SoundOutputCheck = bool (*)();
void UseSoundOutputCheck(SoundOutputCheck check);

/// The check used unless replaced: the sound server's outputs (PulseAudio or PipeWire), or
/// else an ALSA playback device, which GStreamer plays to when no server runs.
bool MachineHasSoundOutput();

}  // namespace quillet
