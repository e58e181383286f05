#include "app/preview_window.h"

#include "app/lyrics.h"
#include "app/placeholder_picture.h"
#include "app/player_page.h"
#include "runtime/file_ops.h"
#include "runtime/http_download.h"
#include "runtime/program_folders.h"

namespace quillet {

void PreviewWindow::FillPreviewWindow() {
    const Text cache = CacheFolder(runtime_.RunDirectory());
    const Text page = cache + "/" + Text(PlayerPageName);
    WriteWholeFile(page, PlayerPage(state_.address));  // a failed write shows the old page
    runtime_.SetBrowserAddress(names::BrowserBox, page);
    runtime_.SetCaption(names::PreviewWindow, state_.title);
    const std::uint64_t showing = ++*shown_;
    // The placeholder shows until the artist's picture replaces it, and stays when there is
    // none or it makes no picture.
    runtime_.SetPicture(names::PictureBox, PlaceholderPicture());
    NowPlaying song{.title = state_.songName,
                    .artist = state_.artist,
                    .album = state_.album,
                    .trackId = state_.rid,
                    .picturePath = PreviewPictureFiles::Write(cache, PlaceholderPicture())};
    pictureFiles_->Show(song.picturePath);
    runtime_.SetNowPlaying(names::BrowserBox, song);
    const bool lyricsOn = lyricsOn_ && lyricsOn_() && !state_.rid.empty();
    if (state_.pictureAddress.empty() && !lyricsOn) return;
    // A slow picture or lyrics host must not hold the window up: the requests and the
    // decoding run on a worker, one after the other; what they bring is shown only if this
    // song is still the one shown.
    Runtime& runtime = runtime_;
    runtime_.StartWorker([&runtime, shown = shown_, showing, state = state_, hosts = hosts_,
                          lyricsOn, files = pictureFiles_, cache,
                          song = std::move(song)](std::stop_token stop) mutable {
        // An unreadable proxy setting lets nothing out.
        if (!hosts.unreadableProxy.empty()) return;
        const auto stillShown = [&] { return !stop.stop_requested() && *shown == showing; };
        if (!state.pictureAddress.empty() && stillShown()) {
            const Bytes bytes = HttpDownloadBytes(state.pictureAddress, hosts.proxy);
            if (!stillShown()) return;
            std::function<void()> show = runtime.PreparePicture(names::PictureBox, bytes);
            // The file is written only for the song still shown, so that no late picture can
            // take the place of a newer one.
            runtime.RunOnGuiThread([&runtime, shown, showing, show = std::move(show), files, cache,
                                    bytes, song = std::move(song)]() mutable {
                if (*shown != showing) return;
                show();
                song.picturePath = PreviewPictureFiles::Write(cache, bytes);
                if (song.picturePath.empty()) return;  // no picture: the placeholder stays
                files->Show(song.picturePath);
                runtime.SetNowPlaying(names::BrowserBox, song);
            });
        }
        if (!lyricsOn || !stillShown()) return;
        TimedLines lyrics = FetchLyrics(hosts, state.rid).lines;
        if (lyrics.empty() || !stillShown()) return;
        runtime.RunOnGuiThread([&runtime, shown, showing, lyrics = std::move(lyrics)]() mutable {
            if (*shown == showing) runtime.SetBrowserLyrics(names::BrowserBox, std::move(lyrics));
        });
    });
}

}  // namespace quillet
