/*
 * Implements the song-list commands. A search fetches the reply, rebuilds the list row by row and
 * marks rows whose files already exist; copy, locate and preview act on the selected row's cells.
 * File paths come from the per-run SongPathMaker when set, else from SongFilePath. Each switch
 * uses its per-run override when set, else the settings file named by the path getter.
 * ConnectCommands captures the client and the commands by reference, so both must outlive the
 * hooks it fills.
 */
#include "app/song_commands.h"

#include "app/download_settings.h"
#include "app/main_window.h"
#include "app/search_reply.h"
#include "app/song_files.h"
#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/file_ops.h"
#include "text/code_pages.h"
#include "web/transfer/stop_scope.h"
#include "web/winhttp_page_request.h"

namespace quillet {

SongCommands::SongCommands(Runtime& runtime, FolderFunction saveDirectory, ServiceHosts hosts,
                           RevealFunction reveal)
    : runtime_(runtime),
      saveDirectory_(std::move(saveDirectory)),
      hosts_(std::move(hosts)),
      reveal_(std::move(reveal)),
      preview_(runtime, hosts_, [this] { return LyricsOn(); }) {}

void ConnectCommands(MusicClient& client, SongCommands& commands) {
    commands.SetSettingsPath([&client] { return client.SettingsPath(); });
    MusicClient::Commands& hooks = client.Hooks();
    hooks.searchSongs = [&commands](const Text& keyword) { commands.SearchSongs(keyword); };
    hooks.resolveSongAddress = [&commands](const ReportList::RowRef& row, std::stop_token stop) {
        commands.ResolveSongAddress(row, stop);
    };
    hooks.downloadSong = [&commands](const ReportList::RowRef& row, std::stop_token stop) {
        commands.DownloadSong(row, stop);
    };
    hooks.copySongAddress = [&commands] { commands.CopySongAddress(); };
    hooks.locateSongFile = [&commands] { commands.LocateSongFile(); };
    hooks.openPreview = [&commands] { commands.OpenPreview(); };
}

Text SongCommands::SaveDirectory() const {
    if (!saveDirectoryOverride_.empty()) return saveDirectoryOverride_;
    // With no override and no folder function, the result is an empty folder.
    return saveDirectory_ ? saveDirectory_() : Text();
}

Text SongCommands::SongPath(const Text& folder, const ReportList::RowRef& row) const {
    const ReportList& list = runtime_.SongList();
    SongFileFields song{.artist = list.Cell(row, column::Artist),
                        .songName = list.Cell(row, column::SongName),
                        .album = list.Cell(row, column::Album),
                        .rid = list.Cell(row, column::Rid),
                        .row = row.row};
    // SongFileFields carries every cell, so a custom maker can use the album, rid or row. The
    // default uses only the artist and song name.
    if (songPathMaker_) return songPathMaker_(folder, song);
    return SongFilePath(folder, song.artist, song.songName);
}

SearchResult SongCommands::SearchSongs(const Text& keyword) {
    if (!hosts_.unreadableProxy.empty()) {
        // Nothing goes out: the list empties as for a search without a reply.
        SearchResult result = FillSongList({});
        result.outcome = SearchOutcome::RequestFailed;
        result.reason.kind = FailureReason::Kind::Proxy;
        return result;
    }
    // The search reply is UTF-8; the list is filled from its GBK.
    Text requestStatus;
    Bytes body;
    bool bodyWhole = false;
    Text text;
    {
        const BusyScope busy(runtime_);
        text = WinHttpPageRequest(SearchAddress(hosts_, keyword), {.proxy = hosts_.proxy,
                                                                   .statusText = &requestStatus,
                                                                   .bodyBytes = &body,
                                                                   .bodyWhole = &bodyWhole});
    }
    if (CurrentStopToken().stop_requested()) {
        // Stopped because the program is closing: the list and its messages no longer matter.
        SearchResult stopped;
        stopped.outcome = SearchOutcome::RequestFailed;
        stopped.reason.kind = FailureReason::Kind::Stopped;
        return stopped;
    }
    // The text ends at the body's first zero byte; the body itself is read, zero bytes and
    // all, unless the page named a character set and the text was decoded from it.
    const Utf8Bytes reply(text == UpToNul(body) ? std::move(body) : text);
    // The list is refilled even when the request failed, so a failed search also leaves it empty.
    SearchResult result = FillSongList(SearchReplyText(reply));
    // A reply cut short or without a byte is a failed request, not one that lists nothing;
    // the window shows the same message for both.
    FailureReason failure = PageRequestFailure(requestStatus);
    // A failure named by the status wins. Otherwise an incomplete body counts as a read error, and
    // only a whole but empty reply counts as EmptyBody.
    if (!failure.Failed() && !bodyWhole) {
        failure = {.kind = FailureReason::Kind::Request, .detail = Text(winhttp_error::Read)};
    } else if (!failure.Failed() && reply.empty()) {
        failure = {.kind = FailureReason::Kind::EmptyBody};
    }
    if (failure.Failed()) {
        result.outcome = SearchOutcome::RequestFailed;
        result.reason = std::move(failure);
    }
    return result;
}

SearchResult SongCommands::FillSongList(std::string_view replyText) {
    ReportList& list = runtime_.SongList();
    // The list is emptied before the pattern runs, so a failed pattern or a reply with no match
    // leaves it empty.
    list.DeleteAll();
    SearchReply reply = ReadSearchReply(replyText);
    SearchResult result;
    if (!reply.patternWorked) {
        runtime_.ShowMessage(PatternFailedMessage, MessageError);
        result.outcome = SearchOutcome::PatternFailed;
        return result;
    }
    // Finding no match is not a failure; the outcome stays as default-constructed.
    if (reply.records.empty()) {
        runtime_.ShowMessage(NoSongsMessage, MessageInformation);
        return result;
    }
    for (const SongRecord& record : reply.records) {
        parsedSongName_ = record.songName;
        parsedArtist_ = record.artist;
        parsedAlbum_ = record.album;
        const int row = list.AppendRow();
        // The number column counts from 1, so row 0 shows "1".
        list.SetCell(row, column::Number, std::to_string(row + 1));
        list.SetCell(row, column::SongName, parsedSongName_);
        list.SetCell(row, column::Artist, parsedArtist_);
        list.SetCell(row, column::Album, parsedAlbum_);
        list.SetCell(row, column::Rid, record.rid);
        list.SetCell(row, column::Status, status::Listed);
    }
    // Marking runs once every row is appended, so it sees the finished list and its current
    // generation.
    MarkDownloadedRows();
    result.outcome = SearchOutcome::Listed;
    result.songs = std::move(reply.records);
    return result;
}

void SongCommands::MarkDownloadedRows() {
    ReportList& list = runtime_.SongList();
    const Text folder = SaveDirectory();
    // Every row is addressed with the generation read here, so each RowRef given to SongPath
    // belongs to the list just filled.
    const std::uint64_t generation = list.CurrentShape().generation;
    for (int row = 0; row < list.RowCount(); ++row) {
        list.SetMarked(row, PathExists(SongPath(folder, {generation, row})));
    }
}

bool SongCommands::SwitchedOn(const std::optional<bool>& forThisRun,
                              bool (*enabled)(std::string_view settingsPath)) const {
    if (forThisRun) return *forThisRun;
    // With no settings path getter, the switch is on; otherwise the settings file decides.
    return !settingsPath_ || enabled(settingsPath_());
}

bool SongCommands::SongTagsOn() const {
    return SwitchedOn(songTagsOverride_, &SongTagsEnabled);
}

bool SongCommands::LyricsOn() const {
    return SwitchedOn(lyricsOverride_, &LyricsEnabled);
}

ResolveResult SongCommands::ResolveSongAddress() {
    return ResolveSongAddress(runtime_.SongList().SelectedRowRef());
}

SongDownloadResult SongCommands::DownloadSong() {
    return DownloadSong(runtime_.SongList().SelectedRowRef());
}

void SongCommands::CopySongAddress() {
    // A status cell holding ".mp3" means the address has been resolved; the method returns early
    // when RequireCellContains reports false.
    if (!RequireCellContains(runtime_, column::Status, ".mp3")) return;
    ReportList& list = runtime_.SongList();
    runtime_.SetClipboardText(list.Cell(list.SelectedRow(), column::Status));
}

void SongCommands::LocateSongFile() {
    ReportList& list = runtime_.SongList();
    const int row = list.SelectedRow();
    const Text folder = SaveDirectory();
    // After a failed rename, the file is still under its rid-based temporary name, so locate looks
    // there instead of at the song path.
    const Text path = list.Cell(row, column::Status) == status::RenameFailed
                          ? TemporaryFilePath(folder, list.Cell(row, column::Rid))
                          : SongPath(folder, list.SelectedRowRef());
    // A missing file, a missing reveal function and a refused reveal all show the same message.
    if (!PathExists(path) || !reveal_ || !reveal_(path)) {
        runtime_.ShowMessage(LocateFailedMessage, MessageInformation);
    }
}

void SongCommands::OpenPreview() {
    if (!RequireCellContains(runtime_, column::Status, ".mp3")) return;
    ReportList& list = runtime_.SongList();
    const int row = list.SelectedRow();
    // The status cell holds the resolved address here, as the ".mp3" check above requires. The
    // state is filled before the window is loaded and populated.
    preview_.State() = {
        .address = list.Cell(row, column::Status),
        .title = list.Cell(row, column::Artist) + " - " + list.Cell(row, column::SongName),
        .pictureAddress = list.Cell(row, column::ArtistPicture),
        .songName = list.Cell(row, column::SongName),
        .artist = list.Cell(row, column::Artist),
        .album = list.Cell(row, column::Album),
        .rid = list.Cell(row, column::Rid)};
    runtime_.LoadWindow(PreviewWindowSpec);
    preview_.FillPreviewWindow();
}

}  // namespace quillet
