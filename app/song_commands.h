#pragma once

// The commands behind the search box and the song list's clicks and menu: search, address
// resolution, download, copy, locate and preview. They reach windows, files and threads
// through the runtime and the service through the web access routines; they know nothing of
// the window that starts them.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "app/command_results.h"
#include "app/preview_window.h"
#include "app/service_addresses.h"
#include "app/song_files.h"
#include "runtime/runtime.h"

namespace quillet {

class MusicClient;

class SongCommands {
  public:
    /// Shows a file in the file manager; false when it could not be asked to.
    using RevealFunction = std::function<bool(const Text& path)>;
    /// The folder downloads go to (any thread).
    using FolderFunction = std::function<Text()>;

    SongCommands(Runtime& runtime, FolderFunction saveDirectory, ServiceHosts hosts,
                 RevealFunction reveal);

    /// The folder downloads go to: the given one unless this run names another.
    void SetSaveDirectoryOverride(Text folder) { saveDirectoryOverride_ = std::move(folder); }
    Text SaveDirectory() const;
    /// The hosts and the proxy the commands reach the service by.
    const ServiceHosts& Hosts() const { return hosts_; }

    /// The path of a row's song file in the download folder `folder`, from the row's cells.
    /// Called on any thread.
    using SongPathMaker = std::function<Text(const Text& folder, const SongFileFields& song)>;
    /// Names song files for this run in place of "artist - song.mp3" (SongFilePath); the
    /// download, its "already downloaded" check, the marks and "locate" all follow it.
    void SetSongPathMaker(SongPathMaker maker) { songPathMaker_ = std::move(maker); }
    /// Where the row's song file is, or goes, in the download folder `folder`.
    Text SongPath(const Text& folder, const ReportList::RowRef& row) const;

    /// Told the bytes a running download has written and the announced total (-1: none).
    using DownloadProgress = std::function<void(std::int64_t bytes, std::int64_t total)>;
    void SetDownloadProgress(DownloadProgress progress) { downloadProgress_ = std::move(progress); }

    /// Whether finished songs get tags for this run, over the settings file's `[download] tags`
    /// (which decides while this is not called).
    void SetSongTags(bool on) { songTagsOverride_ = on; }
    /// Whether downloads and previews fetch lyrics for this run, over the settings file's
    /// `[download] lyrics` (which decides while this is not called).
    void SetLyrics(bool on) { lyricsOverride_ = on; }
    bool LyricsOn() const;
    /// The settings file the commands read (ConnectCommands sets the client's).
    void SetSettingsPath(std::function<Text()> settingsPath) {
        settingsPath_ = std::move(settingsPath);
    }

    /// Told at the end of every download that reached the transfer: "artist - song", the
    /// outcome ("下载成功" or "下载失败") and the file it left (empty when none). Any thread.
    using DownloadAnnouncer =
        std::function<void(const Text& summary, const Text& outcome, const Text& path)>;
    void SetDownloadAnnouncer(DownloadAnnouncer announce) { announce_ = std::move(announce); }

    /// Fetches the search reply for a (non-empty) keyword and lists its songs. A failed
    /// request is told apart from a reply that lists no song.
    SearchResult SearchSongs(const Text& keyword);
    /// Empties the list, then appends a row for every record of the reply.
    SearchResult FillSongList(std::string_view replyText);
    /// The cleaned song name, artist and album of the row FillSongList appended last; a search
    /// without a match leaves them as they were. Written only by FillSongList (GUI thread).
    const Text& ParsedSongName() const { return parsedSongName_; }
    const Text& ParsedArtist() const { return parsedArtist_; }
    const Text& ParsedAlbum() const { return parsedAlbum_; }

    /// Resolves a row (the selected one when none is given): address, artist picture and size
    /// into cells 5 to 7. Writes land only while the list still holds the row's generation.
    ResolveResult ResolveSongAddress();
    ResolveResult ResolveSongAddress(const ReportList::RowRef& row, std::stop_token stop = {});
    /// Downloads a row's song (the selected one when none is given) into the download folder;
    /// the outcome goes into cell 5. A stop requested before the transfer ends it as a failed
    /// download; so does a download of the same song under way, here or in another run, at
    /// once and without touching its file (AlreadyDownloading).
    SongDownloadResult DownloadSong();
    SongDownloadResult DownloadSong(const ReportList::RowRef& row, std::stop_token stop = {});
    void CopySongAddress();
    void LocateSongFile();
    void OpenPreview();

  private:
    bool SongTagsOn() const;
    /// A switch for this run when it is given one, else the settings file's.
    bool SwitchedOn(const std::optional<bool>& forThisRun,
                    bool (*enabled)(std::string_view settingsPath)) const;
    /// The address, picture and size of the song with this rid, asked of the service.
    ResolveResult Resolve(const Text& rid, std::stop_token stop) const;
    /// Marks the rows whose song file is in the download folder already.
    void MarkDownloadedRows();

    Runtime& runtime_;
    const FolderFunction saveDirectory_;
    const ServiceHosts hosts_;
    const RevealFunction reveal_;
    Text saveDirectoryOverride_;
    Text parsedSongName_;
    Text parsedArtist_;
    Text parsedAlbum_;
    DownloadProgress downloadProgress_;
    SongPathMaker songPathMaker_;
    std::optional<bool> songTagsOverride_;
    std::optional<bool> lyricsOverride_;
    std::function<Text()> settingsPath_;
    DownloadAnnouncer announce_;
    PreviewWindow preview_;
};

/// Fills the main window's command hooks with these commands.
void ConnectCommands(MusicClient& client, SongCommands& commands);

}  // namespace quillet
