#include "runtime/qt/player_box.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "runtime/qt/gbk_qt.h"
#include "runtime/qt/player_texts.h"
#include "runtime/qt/player_thread.h"
#include "runtime/stream_check.h"

namespace quillet {
namespace {

using namespace Qt::Literals::StringLiterals;

// Player times (milliseconds, 64 bits) as slider values.
int SliderValue(qint64 milliseconds) {
    return static_cast<int>(std::clamp<qint64>(milliseconds, 0, std::numeric_limits<int>::max()));
}

constexpr qint64 PageLimit = 1 << 20;  // a player page is a line; anything larger is not one

QString ClockText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A click on a slider's groove puts the handle there, as desktop players do, instead of
// stepping a page towards the click.
class JumpToClickStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString StreamFailureText(const StreamCheck& check) {
    switch (check.fault) {
        case StreamFault::HttpError:
            return GbkToQString(check.status >= 500 ? player_text::ServerFailed
                                                    : player_text::NotFound)
                .arg(check.status);
        case StreamFault::Network:
            return GbkToQString(player_text::Network);
        case StreamFault::NotAudio:
            return GbkToQString(player_text::NotAudio);
        default:
            return GbkToQString(player_text::CannotOpen);
    }
}

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Character references in an attribute value: the named ones a page writer uses, and
// numeric ones. Anything else stays as written.
QString DecodeEntities(const QString& value) {
    static const struct {
        const char16_t* name;
        char16_t character;
    } Named[] = {{u"quot", u'"'}, {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"apos", u'\''}};
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype semicolon = value[i] == u'&' ? value.indexOf(u';', i + 1) : -1;
        if (semicolon < 0 || semicolon - i > 10) {
            out += value[i];
            continue;
        }
        const QString name = value.mid(i + 1, semicolon - i - 1);
        bool decoded = false;
        if (name.startsWith(u'#') && name.size() > 1) {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            bool ok = false;
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
                decoded = true;
            }
        } else {
            for (const auto& entity : Named) {
                if (name == QStringView(entity.name)) {
                    out += QChar(entity.character);
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = semicolon;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

QString PlayerTimeText(qint64 elapsedMs, qint64 totalMs) {
    return ClockText(elapsedMs) + u" / "_s + (totalMs > 0 ? ClockText(totalMs) : u"-:--"_s);
}

QString EmbedAddress(const QString& page) {
    const qsizetype tag = page.indexOf(u"<embed", 0, Qt::CaseInsensitive);
    if (tag < 0) return {};
    qsizetype i = tag + 6;
    if (i < page.size() && !IsSpace(page[i]) && page[i] != u'>' && page[i] != u'/') return {};
    // Attributes up to the end of the tag; a quoted value may hold '>'.
    while (i < page.size()) {
        while (i < page.size() && (IsSpace(page[i]) || page[i] == u'/')) ++i;
        if (i >= page.size() || page[i] == u'>') break;
        const qsizetype nameStart = i;
        while (i < page.size() && !IsSpace(page[i]) && page[i] != u'=' && page[i] != u'>') ++i;
        const QString name = page.mid(nameStart, i - nameStart);
        while (i < page.size() && IsSpace(page[i])) ++i;
        QString value;
        if (i < page.size() && page[i] == u'=') {
            ++i;
            while (i < page.size() && IsSpace(page[i])) ++i;
            if (i < page.size() && (page[i] == u'"' || page[i] == u'\'')) {
                const QChar quote = page[i];
                const qsizetype end = page.indexOf(quote, i + 1);
                if (end < 0) return {};  // cut off: no address to trust
                value = page.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < page.size() && !IsSpace(page[i]) && page[i] != u'>') ++i;
                value = page.mid(valueStart, i - valueStart);
            }
        }
        if (name.compare(u"src", Qt::CaseInsensitive) == 0) return DecodeEntities(value).trimmed();
    }
    return {};
}

// Hands the engine's reports, made on the player thread, to the box on the GUI thread. The box
// closes it before it goes, so that no report is posted to a box that is gone.
class PlayerBox::Mailbox {
  public:
    explicit Mailbox(PlayerBox* box) : box_(box) {}

    void Deliver(std::function<void(PlayerBox&)> report) {
        const std::lock_guard lock(mutex_);
        if (!box_) return;
        QMetaObject::invokeMethod(
            box_, [box = box_, report = std::move(report)] { report(*box); }, Qt::QueuedConnection);
    }

    void Close() {
        const std::lock_guard lock(mutex_);
        box_ = nullptr;
    }

  private:
    std::mutex mutex_;
    PlayerBox* box_;
};

PlayerBox::PlayerBox(QWidget* parent)
    : QWidget(parent),
      message_(new QLabel(this)),
      playButton_(new QToolButton(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      time_(new QLabel(this)),
      volume_(new QSlider(Qt::Horizontal, this)),
      mailbox_(std::make_shared<Mailbox>(this)) {
    setObjectName(QStringLiteral("playerBox"));

    message_->setObjectName(QStringLiteral("playerMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    playButton_->setObjectName(QStringLiteral("playerPlay"));
    playButton_->setAutoRaise(true);
    playButton_->setToolTip(GbkToQString(player_text::PlayPauseTip));
    position_->setObjectName(QStringLiteral("playerPosition"));
    position_->setRange(0, 0);
    // Milliseconds: steps a listener notices, as desktop players take them.
    position_->setSingleStep(SeekStepMs);
    position_->setPageStep(SeekPageMs);
    time_->setObjectName(QStringLiteral("playerTime"));
    time_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // As wide as the widest time it shows in an hour's song, so the slider does not jitter.
    time_->setMinimumWidth(time_->fontMetrics().horizontalAdvance(QStringLiteral("00:00 / 00:00")));
    volume_->setObjectName(QStringLiteral("playerVolume"));
    volume_->setRange(0, 100);
    volume_->setValue(80);
    volume_->setFixedWidth(56);
    volume_->setToolTip(GbkToQString(player_text::Volume));
    for (QSlider* slider : {position_, volume_}) {
        auto* style = new JumpToClickStyle;
        style->setParent(slider);
        slider->setStyle(style);
    }
    playButton_->setAccessibleName(GbkToQString(player_text::PlayPauseTip));
    position_->setAccessibleName(GbkToQString(player_text::Position));
    volume_->setAccessibleName(GbkToQString(player_text::Volume));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 4);
    bar->setSpacing(4);
    bar->addWidget(playButton_);
    bar->addWidget(position_, 1);
    bar->addWidget(time_);
    bar->addSpacing(4);
    bar->addWidget(volume_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(message_, 1);
    layout->addLayout(bar);

    const std::weak_ptr<Mailbox> mailbox = mailbox_;
    engine_ = std::make_unique<PlayerEngineHandle>(Reports(), [mailbox] {
        if (auto open = mailbox.lock()) {
            open->Deliver([](PlayerBox& box) {
                box.engineMissing_ = true;
                if (!box.source_.isEmpty()) box.ShowMissingEngine();
            });
        }
    });

    connect(playButton_, &QToolButton::clicked, this, &PlayerBox::Toggle);
    // Seeking on the slider's own actions (a click, a key, a drag): a seek deferred to
    // valueChanged gets lost.
    const auto seek = [this] { SeekTo(position_->sliderPosition()); };
    connect(position_, &QSlider::actionTriggered, this, seek);
    connect(position_, &QSlider::sliderReleased, this, seek);
    // While dragging, the time shows where the song would go on.
    connect(position_, &QSlider::sliderMoved, this, [this] { Refresh(); });
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        const float volume = static_cast<float>(value) / 100.0f;
        engine_->Send([volume](PlayerEngine& engine) { engine.SetVolume(volume); });
    });
    connect(volume_, &QSlider::valueChanged, this, &PlayerBox::VolumeChanged);
    Refresh();
}

// Each report goes to the box on the GUI thread, and counts only while the box still shows
// the song it was made for. The mailbox is held weakly: the engine may outlive the box.
PlayerReports PlayerBox::Reports() {
    const std::weak_ptr<Mailbox> mailbox = mailbox_;
    const auto deliver = [mailbox](int token, std::function<void(PlayerBox&)> report) {
        if (auto open = mailbox.lock()) {
            open->Deliver([token, report = std::move(report)](PlayerBox& box) {
                if (token == box.token_) report(box);
            });
        }
    };
    PlayerReports reports;
    reports.playing = [deliver](int token, bool playing) {
        deliver(token, [playing](PlayerBox& box) {
            box.playing_ = playing;
            box.Refresh();
        });
    };
    reports.loading = [deliver](int token, bool loading) {
        deliver(token, [loading](PlayerBox& box) {
            box.loading_ = loading;
            box.Refresh();
        });
    };
    reports.duration = [deliver](int token, qint64 duration) {
        deliver(token, [duration](PlayerBox& box) {
            box.durationMs_ = duration;
            box.position_->setRange(0, SliderValue(duration));
            box.Refresh();
        });
    };
    reports.position = [deliver](int token, qint64 position) {
        deliver(token, [position](PlayerBox& box) {
            box.positionMs_ = position;
            if (position > 0) box.loading_ = false;  // a moving song has loaded
            if (!box.position_->isSliderDown()) box.position_->setValue(SliderValue(position));
            box.Refresh();
        });
    };
    reports.failed = [deliver](int token, PlayerTrouble trouble) {
        deliver(token, [trouble](PlayerBox& box) { box.Fail(trouble); });
    };
    return reports;
}

PlayerBox::~PlayerBox() {
    mailbox_->Close();
}

bool PlayerBox::eventFilter(QObject* watched, QEvent* event) {
    // The window's close ends the song at once, not when the window is deleted later.
    if (watched == window() && event->type() == QEvent::Close) Stop();
    return QWidget::eventFilter(watched, event);
}

void PlayerBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    KeepInsideWindow();
}

void PlayerBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    KeepInsideWindow();
}

void PlayerBox::KeepInsideWindow() {
    // The box may reach past its window's edge (the preview's box does); the bar and the
    // message keep to the part that shows.
    const int right = mapTo(window(), QPoint(width(), 0)).x();
    const int hidden = std::max(0, right - window()->width());
    layout()->setContentsMargins(0, 0, hidden, 0);
}

void PlayerBox::Navigate(const QString& address) {
    Stop();
    error_.clear();
    Refresh();
    const QUrl page = address.startsWith(u'/') ? QUrl::fromLocalFile(address) : QUrl(address);
    QFile file(page.isLocalFile() ? page.toLocalFile() : address);
    if (!page.isLocalFile() || !file.open(QFile::ReadOnly) || file.size() > PageLimit) {
        ShowError(GbkToQString(player_text::NoPage));
        return;
    }
    const QByteArray bytes = file.read(PageLimit);
    const QString song = EmbedAddress(
        GbkToQString(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    if (song.isEmpty()) {
        ShowError(GbkToQString(player_text::NoSongOnPage));
        return;
    }
    const QUrl url(song, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        ShowError(GbkToQString(player_text::BadAddress));
        return;
    }
    Play(url);
}

void PlayerBox::Play(const QUrl& song) {
    source_ = song.toString();
    if (engineMissing_) {
        ShowMissingEngine();
        return;
    }
    loading_ = true;
    Refresh();
    const int token = token_;
    engine_->Send([song, token](PlayerEngine& engine) { engine.Play(song, token); });
}

void PlayerBox::Stop() {
    stopped_ = false;
    ++token_;  // whatever the engine still says of the song stopped is old news
    if (!source_.isEmpty()) engine_->Send([](PlayerEngine& engine) { engine.Stop(); });
    check_.request_stop();
    source_.clear();
    positionMs_ = 0;
    durationMs_ = 0;
    lyrics_.clear();
    silence_.clear();
    position_->setRange(0, 0);
    playing_ = false;
    loading_ = false;
    failed_ = false;
    Refresh();
}

void PlayerBox::SetLyrics(TimedLines lyrics) {
    lyrics_ = std::move(lyrics);
    Refresh();
}

QString PlayerBox::LyricLine() const {
    if (source_.isEmpty() || failed_ || IsLoading()) return {};
    const std::ptrdiff_t line = LineAt(lyrics_, positionMs_);
    return line < 0 ? QString() : GbkToQString(lyrics_[static_cast<std::size_t>(line)].text);
}

void PlayerBox::Fail(PlayerTrouble trouble) {
    if (trouble == PlayerTrouble::NoOutput) {
        // The song plays on into nothing; the box says why it is not heard.
        silence_ = GbkToQString(player_text::NoOutput);
        Refresh();
        return;
    }
    // GStreamer reports a failure several times, the vaguest last: the first one counts.
    if (failed_) return;
    failed_ = true;
    ExplainStreamFailure();
    Refresh();
}

// The player's own reports do not tell a host that cannot be reached from a missing song or
// a page served in its place, and come in GStreamer's English: the address is asked instead,
// on a thread of its own, since that may take until a time-out.
void PlayerBox::ExplainStreamFailure() {
    const QUrl song(source_);
    if (song.isLocalFile()) {
        QFile file(song.toLocalFile());
        if (!file.open(QFile::ReadOnly)) {
            ShowError(GbkToQString(player_text::FileNotFound));
            return;
        }
        const QByteArray head = file.read(16);
        ShowError(GbkToQString(LooksLikeAudio(std::string_view(
                                   head.constData(), static_cast<std::size_t>(head.size())))
                                   ? player_text::CannotOpen
                                   : player_text::NotAudio));
        return;
    }
    const QString scheme = song.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        ShowError(GbkToQString(player_text::CannotOpen));
        return;
    }
    const std::weak_ptr<Mailbox> mailbox = mailbox_;
    check_ = std::jthread(
        [mailbox, token = token_, address = song.toEncoded().toStdString()](std::stop_token stop) {
            const StreamCheck check = CheckStream(address, stop);
            if (check.fault == StreamFault::Stopped) return;
            if (auto open = mailbox.lock()) {
                open->Deliver([token, check](PlayerBox& box) {
                    if (token == box.token_) box.ShowError(StreamFailureText(check));
                });
            }
        });
}

void PlayerBox::ShowError(const QString& text) {
    if (!error_.isEmpty()) return;  // the first report is the telling one
    error_ = text;
    failed_ = true;
    Refresh();
}

void PlayerBox::ShowMissingEngine() {
    ShowError(GbkToQString(player_text::MissingEngine));
}

// Shows the box's state: what the message says, what the button offers, the time.
void PlayerBox::Refresh() {
    const bool loading = !source_.isEmpty() && (IsLoading() || (failed_ && error_.isEmpty()));
    message_->setText(!error_.isEmpty()     ? error_
                      : loading             ? GbkToQString(player_text::Loading)
                      : !silence_.isEmpty() ? silence_
                                            : LyricLine());
    const bool playing = IsPlaying();
    playButton_->setEnabled(!source_.isEmpty() && !loading_ && !failed_);
    position_->setEnabled(!source_.isEmpty() && !failed_ && durationMs_ > 0);
    playButton_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playButton_->setText(GbkToQString(playing ? player_text::Pause : player_text::Play));
    const qint64 shown = position_->isSliderDown() ? position_->sliderPosition() : positionMs_;
    time_->setText(PlayerTimeText(shown, durationMs_));
    emit Changed();
}

PlayerBox::Status PlayerBox::PlaybackStatus() const {
    if (!CanPlay() || stopped_) return Status::Stopped;
    return playing_ ? Status::Playing : Status::Paused;  // playing while it loads, too
}

void PlayerBox::Resume() {
    if (!CanPlay()) return;
    stopped_ = false;
    engine_->Send([](PlayerEngine& engine) { engine.SetPaused(false); });
    Refresh();
}

void PlayerBox::Pause() {
    if (!CanPlay()) return;
    engine_->Send([](PlayerEngine& engine) { engine.SetPaused(true); });
}

void PlayerBox::Toggle() {
    if (source_.isEmpty()) return;
    stopped_ = false;
    engine_->Send([](PlayerEngine& engine) { engine.Toggle(); });
    Refresh();
}

void PlayerBox::StopToStart() {
    if (!CanPlay()) return;
    Pause();
    SeekTo(0);
    stopped_ = true;
    Refresh();
}

void PlayerBox::SeekTo(qint64 milliseconds) {
    if (!CanPlay()) return;
    const qint64 to = std::clamp<qint64>(milliseconds, 0, std::max<qint64>(durationMs_, 0));
    stopped_ = false;
    engine_->Send([to](PlayerEngine& engine) { engine.Seek(to); });
    emit PositionJumped(to);
}

double PlayerBox::Volume() const {
    return volume_->value() / 100.0;
}

void PlayerBox::SetVolume(double volume) {
    if (!std::isfinite(volume)) return;
    volume_->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

PlayerBox* PlayerBoxIn(QWidget* placeholder) {
    if (!placeholder) return nullptr;
    return placeholder->findChild<PlayerBox*>(QString(), Qt::FindDirectChildrenOnly);
}

PlayerBox* MakePlayerBox(QWidget* placeholder) {
    if (!placeholder) return nullptr;
    if (PlayerBox* made = PlayerBoxIn(placeholder)) return made;
    auto* box = new PlayerBox(placeholder);
    placeholder->window()->installEventFilter(box);
    auto* layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    return box;
}

void PreparePlayerBackend() {
    // The FFmpeg backend of Qt 6.4 crashes without an audio device.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("gstreamer"));
    }
}

}  // namespace quillet
