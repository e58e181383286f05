#pragma once

// The plain HTTP download: one GET over HTTP/1.1 with a fixed user agent and Accept line,
// TLS for https, redirects followed. Either into memory (bounded) or streamed into a file,
// where an interrupted transfer is resumed from the bytes already written, also by a later
// run.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "text/text_types.h"
#include "web/transfer/transfer_error.h"

namespace quillet {

inline constexpr std::string_view DownloadUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

/// The most a download into memory holds; a longer body fails the transfer.
inline constexpr std::size_t MemoryDownloadCap = std::size_t{64} << 20;

/// The most a download into a file writes, far beyond any song: a body that never ends
/// fails (TooLarge) instead of filling the disk.
inline constexpr std::int64_t FileDownloadCap = std::int64_t{1} << 30;

struct DownloadTimeouts {
    long connectSeconds = 15;  ///< to reach the host and finish the TLS handshake
    long stallSeconds = 30;    ///< with no byte arriving, the transfer is given up
};

struct DownloadResult {
    Bytes body;             ///< the whole body; empty when the transfer did not complete
    long status = 0;        ///< the final reply's status code, 0 when no reply came
    bool complete = false;  ///< the body arrived whole
    TransferError error = TransferError::None;  ///< why it did not
};

/// Blocks the caller until the body is in or a time-out ends the transfer. An empty address,
/// a scheme other than http and https, a transfer cut off, or a body beyond
/// MemoryDownloadCap yields no bytes. `proxy` ("host:port") carries the request when given;
/// otherwise the system's proxy settings (the *_proxy environment variables) apply.
DownloadResult HttpDownload(std::string_view address, const DownloadTimeouts& timeouts = {},
                            std::string_view proxy = {});

/// The body alone.
Bytes HttpDownloadBytes(std::string_view address, std::string_view proxy = {});

struct FileDownloadOptions {
    DownloadTimeouts timeouts{};
    std::string proxy{};  ///< "host:port"; empty: the system's proxy settings
    /// Called as bytes arrive: the bytes in the file so far and the announced total, or -1
    /// when the reply announced none.
    std::function<void(std::int64_t bytes, std::int64_t total)> progress{};
    /// A stop request ends the transfer within about 100 ms.
    std::stop_token stop{};
    int maxResumes = 3;                       ///< ranged requests after interruptions
    std::int64_t maxBytes = FileDownloadCap;  ///< a longer body fails (TooLarge)
};

struct FileDownloadResult {
    long status = 0;         ///< the final reply's status code, 0 when no reply came
    bool complete = false;   ///< the whole body is in the file
    bool stopped = false;    ///< ended by a stop request
    std::int64_t bytes = 0;  ///< bytes in the file
    TransferError error = TransferError::None;  ///< why the body is not whole
};

/// Streams the body of `address` into the open file `fd`. An interrupted transfer
/// (connection dropped, stalled past the time-out) is resumed with a Range request, and
/// If-Range with the first reply's ETag or Last-Modified, when the server answers 206 with
/// the matching Content-Range; when it sends the whole file instead (it changed), or
/// cannot continue, the download starts over once. A body shorter than its announced
/// length is never complete; one whose announced length exceeds `maxBytes` or the free
/// space of the file's disk fails before a byte is written (TooLarge, DiskFull).
///
/// Only a 2xx body is written. While it is written, the file carries in its extended
/// attributes what a later run needs to continue it; a file that carries that note and
/// less than its length is continued from its end (validated with If-Range and the
/// announced length), any other file is emptied first. The note goes once the body is
/// whole. The caller removes the file when the result is not a complete, non-empty 2xx
/// body, or keeps it for a later run.
FileDownloadResult HttpDownloadToFile(std::string_view address, int fd,
                                      const FileDownloadOptions& options = {});

/// The same into the file at `path` (GBK), created or emptied.
FileDownloadResult HttpDownloadToFile(std::string_view address, std::string_view path,
                                      const FileDownloadOptions& options = {});

}  // namespace quillet
