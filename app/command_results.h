#pragma once

// What the search, resolution and download commands hand back when they end: an outcome,
// what they produced and, when they failed, why. The song list's cells are written from
// these for display; front ends act on these and never read a cell back.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/search_reply.h"
#include "text/text_types.h"
#include "web/transfer/transfer_error.h"

namespace quillet {

struct FileDownloadResult;

/// Why a command did not end well.
struct FailureReason {
    enum class Kind {
        None,                ///< nothing failed
        Transfer,            ///< the transfer ended without a whole reply; `transfer` says why
        HttpStatus,          ///< the reply's status was outside 200-299; `httpStatus` holds it
        EmptyBody,           ///< a successful reply without a byte
        Request,             ///< a page request failed before any reply; `detail` is its error text
        NoSong,              ///< the song-info reply names no MP3 for the song
        NoAddress,           ///< the reply holds no usable address
        Rename,              ///< the saved file could not take the song's name
        Stopped,             ///< a stop request ended the command (the program is closing)
        AlreadyDownloading,  ///< a download of the same song runs (here or in another run)
        NotAudio,            ///< the body is no MPEG audio (an error page, gzip bytes)
        Proxy,               ///< the proxy setting cannot be read: nothing goes out
    };
    Kind kind = Kind::None;
    TransferError transfer = TransferError::None;
    long httpStatus = 0;  ///< the reply's status when one came, 0 otherwise
    Text detail{};        ///< the failed request's own words (GBK), when it has any

    bool Failed() const { return kind != Kind::None; }
};

/// A short phrase for people ("time-out", "HTTP status 404", a request's own error text);
/// empty when nothing failed. GBK; all but a request's own text is ASCII.
Text FailureText(const FailureReason& reason);

/// Why a page request's status text ("200 OK", "404 Not Found", "712 服务器未响应!") tells
/// of a failure; Kind::None for a 2xx reply.
FailureReason PageRequestFailure(std::string_view statusText);

/// Why a song's transfer cannot become a song file; Kind::None for a whole, non-empty body
/// of a 2xx reply.
FailureReason DownloadFailure(const FileDownloadResult& download);

enum class SearchOutcome {
    Listed,         ///< the reply's songs are listed
    NoMatch,        ///< the reply lists no song
    RequestFailed,  ///< no successful reply came
    PatternFailed,  ///< the search pattern could not run
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::NoMatch;
    std::vector<SongRecord> songs{};  ///< as listed: row i holds songs[i]
    FailureReason reason{};
};

enum class ResolveOutcome {
    Resolved,  ///< address, picture and size are known
    Failed,    ///< no usable address
    Stopped,   ///< a stop request ended it
};

struct ResolveResult {
    ResolveOutcome outcome = ResolveOutcome::Failed;
    Text address{};              ///< the song's MP3 address, when resolved
    Text picture{};              ///< the artist picture's address, possibly empty
    Text sizeText{};             ///< the size as the list shows it ("3.5MB")
    std::int64_t sizeBytes = 0;  ///< 0 when the song's host did not say
    FailureReason reason{};
};

/// What the status cell shows after a resolution: the address, or "获取失败".
Text ResolveStatusText(const ResolveResult& result);

enum class DownloadOutcome {
    Downloaded,    ///< saved under the song's name
    AlreadyThere,  ///< the song file was there already; nothing fetched, the row untouched
    RenameFailed,  ///< saved, but under its temporary name
    Failed,        ///< nothing saved
    NoAddress,     ///< the row holds no address; nothing fetched, the row untouched
    Stopped,       ///< a stop request ended it; nothing saved
};

struct SongDownloadResult {
    DownloadOutcome outcome = DownloadOutcome::Failed;
    /// The file the download left: the song file, or the temporary file after a failed
    /// rename; empty when it left none (a song found there already included).
    Text path{};
    Text address{};  ///< the address fetched; empty when nothing was
    FailureReason reason{};
    Text lyricsPath{};  ///< the lyrics file written beside the song; empty when none was
};

/// What the status cell shows once a download has ended; nothing for the outcomes that
/// leave the row as it was.
std::optional<std::string_view> DownloadStatusText(DownloadOutcome outcome);

}  // namespace quillet
