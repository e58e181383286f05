// Downloading a song: the row's resolved address fetched into a temporary file in the
// download folder that this download owns (its progress beside cell 5), checked to be MPEG
// audio, renamed to "artist - song.mp3", then given its lyrics file and tagged; the outcome is
// returned and shown in cell 5, and the row is marked when the song file is there.

#include <chrono>
#include <optional>

#include "app/lyrics.h"
#include "app/main_window.h"
#include "app/song_commands.h"
#include "app/song_files.h"
#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/file_ops.h"
#include "runtime/http_download.h"
#include "runtime/mpeg_audio.h"
#include "runtime/owned_file.h"
#include "runtime/program_folders.h"
#include "runtime/tags/song_tags.h"
#include "web/transfer/stop_scope.h"

namespace quillet {

SongDownloadResult SongCommands::DownloadSong(const ReportList::RowRef& row, std::stop_token stop) {
    // Every transfer of the command obeys the stop it is given, the cover's fetch included.
    std::optional<StopScope> stopScope;
    if (stop.stop_possible()) stopScope.emplace(stop);
    ReportList& list = runtime_.SongList();
    const Text folder = SaveDirectory();
    const Text songPath = SongPath(folder, row);
    SongDownloadResult result;
    if (PathExists(songPath)) {
        runtime_.ShowMessage(AlreadyDownloadedMessage, MessageInformation);
        result.outcome = DownloadOutcome::AlreadyThere;
        return result;
    }
    if (!RequireCellContains(runtime_, row, column::Status, ".mp3")) {
        result.outcome = DownloadOutcome::NoAddress;
        result.reason.kind = FailureReason::Kind::NoAddress;
        return result;
    }
    const Text address = list.Cell(row, column::Status);
    result.address = address;
    if (!hosts_.unreadableProxy.empty()) {
        // An unreadable proxy setting lets nothing out, least of all a direct connection.
        list.SetCell(row, column::Status, status::DownloadFailed);
        result.outcome = DownloadOutcome::Failed;
        result.reason.kind = FailureReason::Kind::Proxy;
        list.SetNote(row, FailureText(result.reason));
        return result;
    }
    // What the tag says, read now: the row's cells may change while the download runs.
    SongTags tags{.title = list.Cell(row, column::SongName),
                  .artist = list.Cell(row, column::Artist),
                  .album = list.Cell(row, column::Album)};
    const Text pictureAddress = list.Cell(row, column::ArtistPicture);
    const bool tagsOn = SongTagsOn();
    const bool lyricsOn = LyricsOn();
    const Text rid = list.Cell(row, column::Rid);
    const Text temporaryPath = TemporaryFilePath(folder, rid);

    MakeFolders(folder);  // a fresh account may not have its desktop folder yet
    RemoveStaleTaggingTemporaries(folder);
    // The temporary file is this download's alone. A download of the same song that runs,
    // in this program or another, keeps it: this one ends at once and touches nothing of it.
    OwnedFile file;
    const OwnedFile::Claim claim = file.Take(temporaryPath);
    if (claim == OwnedFile::Claim::Owned && PathExists(songPath)) {
        // The other download finished between our first look and the claim.
        file.Remove();
        runtime_.ShowMessage(AlreadyDownloadedMessage, MessageInformation);
        return {.outcome = DownloadOutcome::AlreadyThere};
    }
    if (claim != OwnedFile::Claim::Owned) {
        result.outcome = DownloadOutcome::Failed;
        result.reason = claim == OwnedFile::Claim::Busy
                            ? FailureReason{.kind = FailureReason::Kind::AlreadyDownloading}
                            : FailureReason{.kind = FailureReason::Kind::Transfer,
                                            .transfer = TransferError::WriteFailed};
        list.SetCell(row, column::Status, status::DownloadFailed);
        list.SetNote(row, FailureText(result.reason));
        return result;
    }
    list.SetCell(row, column::Status, status::Downloading);
    list.SetNote(row, {});
    list.SetProgress(row, ReportList::Progress{0, -1});  // the bar shows before the first byte

    // The body goes into the temporary file as it arrives (after what a killed run left of
    // it, when that can be continued). Only a whole body of a successful reply that is MPEG
    // audio becomes a song file; anything else (a stop included) leaves no file.
    FileDownloadOptions options;
    options.proxy = hosts_.proxy;
    options.stop = stop;
    // The list hears of the progress at most every 100 ms or each percent, and at the end.
    using Clock = std::chrono::steady_clock;
    Clock::time_point shownAt{};
    std::int64_t shownBytes = -1;
    options.progress = [&](std::int64_t bytes, std::int64_t total) {
        if (downloadProgress_) downloadProgress_(bytes, total);
        const Clock::time_point now = Clock::now();
        const bool step = total > 0 && (bytes - shownBytes) * 100 >= total;
        if (bytes == total || step || now - shownAt >= std::chrono::milliseconds(100)) {
            list.SetProgress(row, ReportList::Progress{bytes, total});
            shownAt = now;
            shownBytes = bytes;
        }
    };
    const FileDownloadResult download = HttpDownloadToFile(address, file.Fd(), options);
    result.reason = DownloadFailure(download);
    if (!result.reason.Failed() && !FileStartsAsMpegAudio(file.Fd())) {
        result.reason = {.kind = FailureReason::Kind::NotAudio, .httpStatus = download.status};
    }
    if (result.reason.Failed()) {
        file.Remove();
        result.outcome = download.stopped ? DownloadOutcome::Stopped : DownloadOutcome::Failed;
    } else {
        // The whole song takes its name first: however the program ends from here on (a stop,
        // a kill while the cover is fetched), no whole song stays under the rid's name.
        // The song's own folders (a named template's) are made now, so that a failed
        // download leaves none; they are inside the download folder, on its file system.
        if (MakeParentFolders(songPath) && RenameNoReplace(temporaryPath, songPath)) {
            result.outcome = DownloadOutcome::Downloaded;
            result.path = songPath;
        } else {
            result.outcome = DownloadOutcome::RenameFailed;
            result.reason.kind = FailureReason::Kind::Rename;
            result.path = temporaryPath;
        }
        file.Release();
        if (lyricsOn && result.outcome == DownloadOutcome::Downloaded) {
            // Lyrics are a courtesy too: a song without them, or whose lyrics cannot be had,
            // is saved all the same. A lyrics file the user has there already stays.
            tags.lyrics = FetchLyrics(hosts_, rid).lines;
            if (!tags.lyrics.empty()) {
                const Text lyricsPath = LyricsFilePath(songPath);
                if (WriteNewFile(lyricsPath, LrcText(tags.lyrics).view())) {
                    result.lyricsPath = lyricsPath;
                }
            }
        }
        if (tagsOn) {
            // A cover that cannot be fetched or decoded, or a file that cannot be tagged,
            // still leaves the song: the tag is a courtesy, the download has succeeded.
            // The cover's fetch obeys the worker's stop like every transfer, and has short
            // time-outs: a song must not wait long for its courtesy.
            const Bytes cover =
                pictureAddress.empty()
                    ? Bytes()
                    : HttpDownload(pictureAddress, {.connectSeconds = 5, .stallSeconds = 10},
                                   hosts_.proxy)
                          .body;
            AddSongTags(result.path, tags, cover);
        }
    }
    list.SetProgress(row, std::nullopt);
    list.SetCell(row, column::Status, *DownloadStatusText(result.outcome));
    list.SetNote(row, FailureText(result.reason));
    list.SetMarked(row, PathExists(songPath));
    if (announce_) {
        const bool saved = result.outcome == DownloadOutcome::Downloaded ||
                           result.outcome == DownloadOutcome::RenameFailed;
        announce_(tags.artist + " - " + tags.title,
                  Text(saved ? status::Downloaded : status::DownloadFailed), result.path);
    }
    return result;
}

}  // namespace quillet
