/*
 * Turns what a page request or a file download reports into a FailureReason, turns a reason into a
 * short phrase, and picks the status cell's text for resolve and download outcomes.
 */
#include "app/command_results.h"

#include "app/texts.h"
#include "runtime/http_download.h"

namespace quillet {

Text FailureText(const FailureReason& reason) {
    using Kind = FailureReason::Kind;
    switch (reason.kind) {
        case Kind::None:
            return {};
        // TransferErrorText may have no words for an error; "transfer failed" stands in then.
        case Kind::Transfer: {
            const std::string_view text = TransferErrorText(reason.transfer);
            return Text(text.empty() ? "transfer failed" : text);
        }
        case Kind::HttpStatus:
            return "HTTP status " + std::to_string(reason.httpStatus);
        case Kind::EmptyBody:
            return "empty body";
        case Kind::Request:
            return reason.detail.empty() ? Text("no reply") : reason.detail;
        case Kind::NoSong:
            return "the service has no such song";
        case Kind::NoAddress:
            return "no address in the reply";
        case Kind::Rename:
            return "the file could not be given the song's name";
        case Kind::Stopped:
            return "stopped";
        case Kind::Proxy:
            return "the proxy setting cannot be read";
        case Kind::AlreadyDownloading:
            return "already downloading";
        case Kind::NotAudio:
            return "not MPEG audio";
    }
    return {};
}

// Only the first three bytes are read as the code. "404 Not Found" gives HttpStatus 404 and "200
// OK" gives no failure. "712 ..." is outside 100-599, so it becomes a Request with the whole text
// as its detail. A text shorter than three digits, such as "20" or an empty one, also becomes a
// Request.
FailureReason PageRequestFailure(std::string_view statusText) {
    // A reply's status text starts with its three-digit code; a stage that failed before any
    // reply writes its own numbered text, 700 and up.
    long code = 0;
    for (std::size_t i = 0; i < 3 && i < statusText.size(); ++i) {
        if (statusText[i] < '0' || statusText[i] > '9') {
            code = 0;
            break;
        }
        code = code * 10 + (statusText[i] - '0');
    }
    if (code >= 200 && code <= 299) return {};
    if (code >= 100 && code <= 599) {
        return {.kind = FailureReason::Kind::HttpStatus, .httpStatus = code};
    }
    return {.kind = FailureReason::Kind::Request, .detail = Text(statusText)};
}

// The checks run in priority order: stop, then error status, then incomplete transfer, then empty
// body. A 404 whose transfer also broke reports HttpStatus 404.
FailureReason DownloadFailure(const FileDownloadResult& download) {
    using Kind = FailureReason::Kind;
    if (download.stopped) return {.kind = Kind::Stopped};
    // A reply that came with an error status says more than the transfer that followed it.
    if (download.status != 0 && (download.status < 200 || download.status > 299)) {
        return {.kind = Kind::HttpStatus, .httpStatus = download.status};
    }
    // A status of 0 means no reply came, so even a transfer marked complete counts as a transfer
    // failure carrying `download.error`.
    if (!download.complete || download.status == 0) {
        return {.kind = Kind::Transfer, .transfer = download.error, .httpStatus = download.status};
    }
    if (download.bytes <= 0) return {.kind = Kind::EmptyBody, .httpStatus = download.status};
    return {};
}

Text ResolveStatusText(const ResolveResult& result) {
    return result.outcome == ResolveOutcome::Resolved ? result.address
                                                      : Text(status::ResolveFailed);
}

// Failed and Stopped share one status text. AlreadyThere and NoAddress give nothing, and the row
// keeps its cell.
std::optional<std::string_view> DownloadStatusText(DownloadOutcome outcome) {
    switch (outcome) {
        case DownloadOutcome::Downloaded:
            return status::Downloaded;
        case DownloadOutcome::RenameFailed:
            return status::RenameFailed;
        case DownloadOutcome::Failed:
        case DownloadOutcome::Stopped:
            return status::DownloadFailed;
        case DownloadOutcome::AlreadyThere:
        case DownloadOutcome::NoAddress:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quillet
