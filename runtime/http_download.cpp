#include "runtime/http_download.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "runtime/file_ops.h"
#include "text/text_primitives.h"
#include "web/transfer/transfer.h"

namespace quillet {
namespace {

constexpr long ReceiveBufferBytes = 256 * 1024;

TransferRequest DownloadRequest(std::string url, const DownloadTimeouts& timeouts,
                                std::string_view proxy) {
    TransferRequest request;
    request.url = std::move(url);
    request.http10 = true;
    request.userAgent = DownloadUserAgent;
    request.headers = {"Accept: */*"};
    request.proxy = ProxySetting::NamedOrSystem(std::string(UpToNul(proxy)));
    request.limits = {.connect = std::chrono::seconds(timeouts.connectSeconds),
                      .idle = std::chrono::seconds(timeouts.stallSeconds),
                      .total = {}};
    return request;
}

bool IsAddress(std::string_view url) {
    const std::string lower = AsciiLower(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// "bytes FIRST-LAST/TOTAL": FIRST, and TOTAL (-1 when "*"); nullopt when malformed.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseContentRange(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    if (value.substr(0, 6) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    std::int64_t first = -1;
    const std::string_view firstText = value.substr(0, dash);
    if (std::from_chars(firstText.data(), firstText.data() + firstText.size(), first).ec !=
        std::errc()) {
        return std::nullopt;
    }
    std::string_view totalText = value.substr(slash + 1);
    while (!totalText.empty() && (totalText.back() == ' ' || totalText.back() == '\t')) {
        totalText.remove_suffix(1);
    }
    std::int64_t total = -1;
    if (totalText != "*" &&
        std::from_chars(totalText.data(), totalText.data() + totalText.size(), total).ec !=
            std::errc()) {
        return std::nullopt;
    }
    return std::make_pair(first, total);
}

// Worth another attempt: the connection broke or went silent.
bool IsInterruption(TransferError error) {
    return error == TransferError::Interrupted || error == TransferError::TimedOut;
}

// One download into a file, across its attempts.
class FileDownload {
  public:
    FileDownload(int fd, const FileDownloadOptions& options) : fd_(fd), options_(options) {}

    FileDownloadResult Run(const std::string& url);

  private:
    enum class Reply { Body, Other, RangeRefused, Refused };
    // One attempt: a GET, ranged from `written_` when `ranged`.
    TransferError Attempt(const std::string& url, bool ranged);
    // What the attempt's reply means for the file.
    Reply Judge(const Transfer& transfer, bool ranged);
    TransferError Write(std::string_view bytes);
    bool Truncate();
    void Report();

    int fd_;
    const FileDownloadOptions& options_;
    std::int64_t written_ = 0;
    std::int64_t total_ = -1;  // the whole file's announced length
    int restartsLeft_ = 1;
    bool rangeRefused_ = false;  // a ranged request got no matching continuation
    long status_ = 0;
};

TransferError FileDownload::Write(std::string_view bytes) {
    if (!WriteAll(fd_, bytes)) {
        return errno == ENOSPC || errno == EDQUOT ? TransferError::DiskFull
                                                  : TransferError::WriteFailed;
    }
    written_ += static_cast<std::int64_t>(bytes.size());
    Report();
    return TransferError::None;
}

bool FileDownload::Truncate() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
    written_ = 0;
    return true;
}

void FileDownload::Report() {
    if (options_.progress) options_.progress(written_, total_);
}

FileDownload::Reply FileDownload::Judge(const Transfer& transfer, bool ranged) {
    const long status = transfer.Status();
    const bool success = status >= 200 && status <= 299;
    if (ranged && status == 206) {
        // Only the continuation of what the file holds may be appended.
        const std::optional<std::string> field = transfer.HeaderField("Content-Range");
        const auto range = field ? ParseContentRange(*field) : std::nullopt;
        if (!range || range->first != written_ || (total_ >= 0 && range->second != total_)) {
            return Reply::RangeRefused;
        }
        if (range->second >= 0) total_ = range->second;
        return Reply::Body;
    }
    if (!success || status == 206) return ranged ? Reply::RangeRefused : Reply::Other;
    if (ranged || written_ > 0) {
        // The server sends the whole file again: start over, once.
        if (restartsLeft_ == 0) return Reply::Refused;
        --restartsLeft_;
        if (!Truncate()) return Reply::Refused;
    }
    total_ = transfer.ContentLength();
    return Reply::Body;
}

TransferError FileDownload::Attempt(const std::string& url, bool ranged) {
    TransferRequest request = DownloadRequest(url, options_.timeouts, options_.proxy);
    request.receiveBufferBytes = ReceiveBufferBytes;
    request.stop = options_.stop;
    if (ranged) request.rangeFrom = written_;
    Transfer transfer(std::move(request));
    const bool headers = transfer.WaitForHeaders();
    status_ = transfer.Status();
    if (!headers) return transfer.Error();
    Transfer::Sink sink = [](std::string_view) { return TransferError::None; };
    switch (Judge(transfer, ranged)) {
        case Reply::Body:
            sink = [this](std::string_view bytes) { return Write(bytes); };
            break;
        case Reply::Other:
            break;  // not the file's bytes: kept out of it
        case Reply::RangeRefused:
            rangeRefused_ = true;
            return TransferError::Other;
        case Reply::Refused:
            return TransferError::Other;
    }
    transfer.ReceiveInto(sink);
    return transfer.Error();
}

FileDownloadResult FileDownload::Run(const std::string& url) {
    FileDownloadResult result;
    int resumesLeft = options_.maxResumes;
    bool ranged = false;
    for (;;) {
        const TransferError error = Attempt(url, ranged);
        result.status = status_;
        result.error = error;
        if (error == TransferError::None) {
            result.complete = true;
            break;
        }
        if (rangeRefused_) {
            // The server cannot continue: the whole file once more, from the start.
            rangeRefused_ = false;
            resumesLeft = 0;
            if (restartsLeft_ == 0 || !Truncate()) break;
            --restartsLeft_;
            ranged = false;
            continue;
        }
        if (!IsInterruption(error)) break;
        // Interrupted: go on from what the file holds, or from the start.
        if (written_ > 0 && resumesLeft > 0) {
            --resumesLeft;
            ranged = true;
        } else if (restartsLeft_ > 0) {
            --restartsLeft_;
            if (!Truncate()) break;
            ranged = false;
        } else {
            break;
        }
    }
    result.stopped = result.error == TransferError::Stopped;
    result.bytes = written_;
    if (result.complete) Report();
    return result;
}

}  // namespace

DownloadResult HttpDownload(std::string_view address, const DownloadTimeouts& timeouts,
                            std::string_view proxy) {
    DownloadResult result;
    std::string url(UpToNul(address));
    if (!IsAddress(url)) {
        result.error = TransferError::BadAddress;
        return result;
    }
    TransferRequest request = DownloadRequest(std::move(url), timeouts, proxy);
    request.maxBodyBytes = MemoryDownloadCap;
    Transfer transfer(std::move(request));
    if (transfer.WaitForHeaders()) {
        // Room for the whole body at once when the reply announces its length, so a large
        // body is held once, without the copies a growing buffer makes.
        const std::int64_t announced = transfer.ContentLength();
        if (announced > 0 && static_cast<std::uint64_t>(announced) <= MemoryDownloadCap) {
            result.body.reserve(static_cast<std::size_t>(announced));
        }
        transfer.ReceiveInto([&result](std::string_view bytes) {
            result.body.append(bytes);
            return TransferError::None;
        });
    }
    result.status = transfer.Status();
    result.error = transfer.Error();
    result.complete = result.error == TransferError::None;
    if (!result.complete) Bytes().swap(result.body);
    return result;
}

Bytes HttpDownloadBytes(std::string_view address, std::string_view proxy) {
    return HttpDownload(address, {}, proxy).body;
}

FileDownloadResult HttpDownloadToFile(std::string_view address, std::string_view path,
                                      const FileDownloadOptions& options) {
    FileDownloadResult result;
    const std::string url(UpToNul(address));
    if (!IsAddress(url)) {
        result.error = TransferError::BadAddress;
        return result;
    }
    const int fd = CreateForWriting(path);
    if (fd < 0) {
        result.error = errno == ENOSPC ? TransferError::DiskFull : TransferError::WriteFailed;
        return result;
    }
    FileDownload download(fd, options);
    result = download.Run(url);
    if (::close(fd) != 0 && errno != EINTR && result.complete) {
        result.complete = false;
        result.error = TransferError::WriteFailed;
    }
    return result;
}

}  // namespace quillet
