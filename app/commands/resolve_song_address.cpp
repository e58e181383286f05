// Resolving a song's address: the song's info reply, the address of the chosen quality, the
// artist picture and the file's size, written into the row's cells 5 to 7.

#include "app/main_window.h"
#include "app/song_commands.h"
#include "app/song_files.h"
#include "app/song_info_reply.h"
#include "app/texts.h"
#include "web/remote_file_size.h"
#include "web/winhttp_page_request.h"
#include "web/wininet_page_request.h"

namespace quillet {

ResolveResult SongCommands::ResolveSongAddress(const ReportList::RowRef& row,
                                               std::stop_token stop) {
    // A search that empties the list meanwhile makes the writes below fall on no row.
    ReportList& list = runtime_.SongList();
    const Text rid = list.Cell(row, column::Rid);
    list.SetCell(row, column::Status, status::Resolving);
    list.SetNote(row, {});
    const ResolveResult result = Resolve(rid, stop);
    list.SetCell(row, column::Status, ResolveStatusText(result));
    list.SetNote(row, FailureText(result.reason));
    if (result.outcome == ResolveOutcome::Resolved) {
        list.SetCell(row, column::ArtistPicture, result.picture);
        list.SetCell(row, column::Size, result.sizeText);
    }
    return result;
}

ResolveResult SongCommands::Resolve(const Text& rid, std::stop_token stop) const {
    ResolveResult result;
    if (!hosts_.unreadableProxy.empty()) {
        result.reason.kind = FailureReason::Kind::Proxy;
        return result;
    }
    Text requestStatus;
    const Text reply = WinHttpPageRequest(SongInfoAddress(hosts_, rid),
                                          {.proxy = hosts_.proxy, .statusText = &requestStatus});
    if (stop.stop_requested()) {
        result.outcome = ResolveOutcome::Stopped;
        result.reason.kind = FailureReason::Kind::Stopped;
        return result;
    }
    if (!ReplyHasMp3(reply)) {
        // A failed request first; a reply that came whole names no song the service has.
        result.reason = PageRequestFailure(requestStatus);
        if (!result.reason.Failed()) result.reason.kind = FailureReason::Kind::NoSong;
        return result;
    }
    if (runtime_.Controls().IsChecked(names::StandardQuality)) {
        result.address = StandardAddress(reply).value_or(Text());
    } else {
        result.address = FetchPageText(ConvertAddress(hosts_, rid), hosts_.proxy);
    }
    if (result.address.empty()) {
        result.reason.kind = FailureReason::Kind::NoAddress;
        return result;
    }
    result.outcome = ResolveOutcome::Resolved;
    result.sizeBytes = RemoteFileSize(result.address, hosts_.proxy);
    result.sizeText = SizeText(result.sizeBytes);
    result.picture = ArtistPictureAddress(reply);
    return result;
}

}  // namespace quillet
