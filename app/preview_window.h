#pragma once

// The preview window's presenter: a song's artist picture beside a player for its address,
// under a caption naming the song.

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/main_window.h"
#include "app/preview_picture.h"
#include "app/service_addresses.h"
#include "runtime/runtime.h"

namespace quillet {

namespace names {
inline constexpr std::string_view PreviewWindow = "PreviewWindow";
inline constexpr std::string_view PictureBox = "图片框1";
inline constexpr std::string_view BrowserBox = "超文本浏览框1";
}  // namespace names

inline constexpr WindowSpec PreviewWindowSpec{.name = names::PreviewWindow,
                                              .owner = names::MainWindow};

/// The song of the last preview, kept until the next one: OpenPreview writes it from the
/// selected row, then FillPreviewWindow shows it.
struct PreviewState {
    Text address;         ///< the MP3's address
    Text title;           ///< "artist - song"
    Text pictureAddress;  ///< the artist picture's address; empty shows the placeholder
    Text songName = {};   ///< the parts of the song the desktop's media controls show
    Text artist = {};
    Text album = {};
    Text rid = {};
};

class PreviewWindow {
  public:
    /// The picture's and the lyrics' requests go out as `hosts` say; `lyricsOn` tells whether
    /// lyrics are fetched at all.
    PreviewWindow(Runtime& runtime, ServiceHosts hosts, std::function<bool()> lyricsOn)
        : runtime_(runtime), hosts_(std::move(hosts)), lyricsOn_(std::move(lyricsOn)) {}

    PreviewState& State() { return state_; }
    const PreviewState& State() const { return state_; }

    /// Shows State() in the loaded window (GUI thread): the player page written into the
    /// program's folder, the caption, and the placeholder picture. The artist's picture is
    /// fetched and decoded on a worker and replaces the placeholder when it arrives, unless
    /// another song is shown by then or it makes no picture; the song's lyrics then follow
    /// into the player the same way. The desktop's media controls are told the song, with the
    /// picture shown as a file in the cache folder.
    void FillPreviewWindow();

  private:
    Runtime& runtime_;
    const ServiceHosts hosts_;
    const std::function<bool()> lyricsOn_;
    PreviewState state_;
    /// Counts the songs shown; a picture or lyrics arriving for an earlier count are dropped.
    /// Shared with the worker and its tasks, which may outlive the window's presenter.
    std::shared_ptr<std::atomic<std::uint64_t>> shown_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    /// The picture shown, as a file; shared as `shown_` is.
    std::shared_ptr<PreviewPictureFiles> pictureFiles_ = std::make_shared<PreviewPictureFiles>();
};

}  // namespace quillet
