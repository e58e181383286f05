#include "runtime/qt/player_engine.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <atomic>
#include <memory>

namespace quillet {
namespace {

std::atomic<SoundOutputCheck> soundOutputCheck = &MachineHasSoundOutput;

class MediaPlayerEngine final : public PlayerEngine {
  public:
    explicit MediaPlayerEngine(PlayerReports reports) : reports_(std::move(reports)) {
        output_.setVolume(0.8f);
        MakePlayer();
    }

    ~MediaPlayerEngine() override { Stop(); }

    void Play(const QUrl& song, int token) override {
        token_ = token;
        // Without an output GStreamer plays into a fake sink, in silence. The song goes on all
        // the same, so that its controls (the bar, the desktop's media keys) work, and the box
        // is told, so that it says why nothing sounds.
        if (!soundOutputCheck.load()()) reports_.failed(token_, PlayerTrouble::NoOutput);
        if (streamFailed_) {
            MakePlayer();
        } else {
            player_->stop();
        }
        loading_ = true;
        reports_.loading(token_, true);
        player_->setSource(song);
        player_->play();
    }

    void Toggle() override {
        if (player_->playbackState() == QMediaPlayer::PlayingState) {
            player_->pause();
        } else if (!player_->source().isEmpty()) {
            player_->play();
        }
    }

    void SetPaused(bool paused) override {
        const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
        if (paused && playing) {
            player_->pause();
        } else if (!paused && !playing && !player_->source().isEmpty()) {
            player_->play();
        }
    }

    void Seek(qint64 milliseconds) override { player_->setPosition(milliseconds); }
    void SetVolume(float volume) override { output_.setVolume(volume); }

    void Stop() override {
        player_->stop();
        player_->setSource(QUrl());
    }

  private:
    // A fresh player after a failure: GStreamer reports a failed stream late and more than
    // once, and a pipeline that failed does not always play the next address. A sound player
    // is kept otherwise, since making one sets up its audio sink again.
    void MakePlayer() {
        streamFailed_ = false;
        if (player_) {
            player_->disconnect();
            player_->stop();
        }
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(&output_);
        QMediaPlayer* player = player_.get();
        QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                         [this](QMediaPlayer::PlaybackState state) {
                             reports_.playing(token_, state == QMediaPlayer::PlayingState);
                         });
        QObject::connect(player, &QMediaPlayer::durationChanged, player,
                         [this](qint64 duration) { reports_.duration(token_, duration); });
        QObject::connect(player, &QMediaPlayer::positionChanged, player,
                         [this](qint64 position) { reports_.position(token_, position); });
        QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                         [this](QMediaPlayer::Error, const QString&) {
                             streamFailed_ = true;
                             reports_.failed(token_, PlayerTrouble::Stream);
                         });
        // After an error the state can stay "playing"; the media status tells the truth.
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                         [this](QMediaPlayer::MediaStatus status) {
                             ReportLoading();
                             if (status != QMediaPlayer::InvalidMedia) return;
                             streamFailed_ = true;
                             reports_.failed(token_, PlayerTrouble::Stream);
                             player_->stop();
                         });
        QObject::connect(player, &QMediaPlayer::hasAudioChanged, player,
                         [this] { ReportLoading(); });
    }

    // A song loads until its sound is found (a page served as the song is buffered, but has
    // none), and again while playing stalls for data.
    void ReportLoading() {
        bool loading = false;
        switch (player_->mediaStatus()) {
            case QMediaPlayer::LoadingMedia:
            case QMediaPlayer::StalledMedia:
                loading = true;
                break;
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
                loading = !player_->hasAudio();
                break;
            default:  // no song, its end, or a failure
                break;
        }
        if (loading == loading_) return;
        loading_ = loading;
        reports_.loading(token_, loading);
    }

    PlayerReports reports_;
    QAudioOutput output_;
    std::unique_ptr<QMediaPlayer> player_;
    int token_ = 0;
    bool streamFailed_ = false;
    bool loading_ = false;
};

}  // namespace

PlayerEngine* MakeMediaPlayerEngine(PlayerReports reports) {
    return new MediaPlayerEngine(std::move(reports));
}

void UseSoundOutputCheck(SoundOutputCheck check) {
    soundOutputCheck = check ? check : &MachineHasSoundOutput;
}

bool MachineHasSoundOutput() {
    if (!QMediaDevices::audioOutputs().isEmpty()) return true;
    // Lines such as "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1".
    QFile devices(QStringLiteral("/proc/asound/pcm"));
    return devices.open(QFile::ReadOnly) && devices.readAll().contains(" : playback ");
}

}  // namespace quillet
