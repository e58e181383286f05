#include "app/preview_window.h"

#include "app/placeholder_picture.h"
#include "app/player_page.h"
#include "runtime/file_ops.h"
#include "runtime/http_download.h"
#include "runtime/program_folders.h"

namespace quillet {

void PreviewWindow::FillPreviewWindow() {
    const Text page = CacheFolder(runtime_.RunDirectory()) + "/" + Text(PlayerPageName);
    WriteWholeFile(page, PlayerPage(state_.address));  // a failed write shows the old page
    runtime_.SetBrowserAddress(names::BrowserBox, page);
    runtime_.SetCaption(names::PreviewWindow, state_.title);
    const std::uint64_t showing = ++*shown_;
    // The placeholder shows until the artist's picture replaces it, and stays when there is
    // none or it makes no picture.
    runtime_.SetPicture(names::PictureBox, PlaceholderPicture());
    if (state_.pictureAddress.empty()) return;
    // A slow picture host must not hold the window up: the request and the decoding run on a
    // worker; the picture is shown only if this song is still the one shown.
    Runtime& runtime = runtime_;
    runtime_.StartWorker([&runtime, shown = shown_, showing, address = state_.pictureAddress,
                          proxy = proxy_](std::stop_token stop) {
        if (*shown != showing) return;
        const Bytes bytes = HttpDownloadBytes(address, proxy);
        if (stop.stop_requested() || *shown != showing) return;
        std::function<void()> show = runtime.PreparePicture(names::PictureBox, bytes);
        runtime.RunOnGuiThread([shown, showing, show = std::move(show)] {
            if (*shown == showing) show();
        });
    });
}

}  // namespace quillet
