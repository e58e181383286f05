#include "runtime/http_download.h"

#include <sys/stat.h>
#include <sys/xattr.h>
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

// What a partial file needs to be continued by a later run: the server's validator of the
// file it came from (sent as If-Range) and that file's length. Kept in the file's extended
// attributes; a file system without them cannot keep a partial file for another run.
struct ResumeNote {
    std::string validator;
    std::int64_t length = -1;
};

constexpr const char* ValidatorAttribute = "user.quillet.validator";
constexpr const char* LengthAttribute = "user.quillet.length";
constexpr std::size_t MaxValidatorBytes = 1024;

std::optional<std::string> ReadAttribute(int fd, const char* name) {
    std::string value(MaxValidatorBytes, '\0');
    const ssize_t n = ::fgetxattr(fd, name, value.data(), value.size());
    if (n <= 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

std::optional<ResumeNote> ReadNote(int fd) {
    const std::optional<std::string> validator = ReadAttribute(fd, ValidatorAttribute);
    const std::optional<std::string> length = ReadAttribute(fd, LengthAttribute);
    if (!validator || !length) return std::nullopt;
    ResumeNote note{.validator = *validator};
    if (std::from_chars(length->data(), length->data() + length->size(), note.length).ec !=
            std::errc() ||
        note.length <= 0) {
        return std::nullopt;
    }
    return note;
}

void ClearNote(int fd) {
    ::fremovexattr(fd, ValidatorAttribute);
    ::fremovexattr(fd, LengthAttribute);
}

// Notes what the file is the start of, or forgets it when the reply gave no way to check.
void WriteNote(int fd, const ResumeNote& note) {
    ClearNote(fd);
    if (note.validator.empty() || note.length <= 0) return;
    const std::string length = std::to_string(note.length);
    if (::fsetxattr(fd, LengthAttribute, length.data(), length.size(), 0) != 0 ||
        ::fsetxattr(fd, ValidatorAttribute, note.validator.data(), note.validator.size(), 0) != 0) {
        ClearNote(fd);
    }
}

// The reply's validator for If-Range: a strong ETag, else Last-Modified; empty when none.
std::string Validator(const Transfer& transfer) {
    const std::optional<std::string> etag = transfer.HeaderField("ETag");
    if (etag && !etag->empty() && etag->rfind("W/", 0) != 0 && etag->size() <= MaxValidatorBytes) {
        return *etag;
    }
    const std::optional<std::string> modified = transfer.HeaderField("Last-Modified");
    if (modified && modified->size() <= MaxValidatorBytes) return *modified;
    return {};
}

// One download into a file, across its attempts.
class FileDownload {
  public:
    FileDownload(int fd, const FileDownloadOptions& options) : fd_(fd), options_(options) {}

    /// Takes up what the file holds when a note says what it is the start of; otherwise
    /// empties it. False when the file cannot be read or emptied.
    bool Prepare();
    FileDownloadResult Run(const std::string& url);

  private:
    enum class Reply { Body, Other, RangeRefused, Refused, TooLarge, NoSpace };
    // One attempt: a GET, ranged from `written_` when `ranged`.
    TransferError Attempt(const std::string& url, bool ranged);
    // What the attempt's reply means for the file.
    Reply Judge(const Transfer& transfer, bool ranged);
    // Whether the rest of an announced body fits the cap and the disk.
    Reply Room() const;
    TransferError Write(std::string_view bytes);
    bool Truncate();
    void Report();

    int fd_;
    const FileDownloadOptions& options_;
    std::int64_t written_ = 0;
    std::int64_t total_ = -1;  // the whole file's announced length
    std::string validator_{};  // of the reply the file's bytes came from
    int restartsLeft_ = 1;
    bool rangeRefused_ = false;  // a ranged request got no matching continuation
    bool bodyReply_ = false;     // the last attempt's reply was the file's bytes
    long status_ = 0;
};

bool FileDownload::Prepare() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    const std::optional<ResumeNote> note = st.st_size > 0 ? ReadNote(fd_) : std::nullopt;
    if (!note || note->length <= st.st_size || note->length > options_.maxBytes) {
        return Truncate();
    }
    if (::lseek(fd_, 0, SEEK_END) != st.st_size) return false;
    written_ = st.st_size;
    total_ = note->length;
    validator_ = note->validator;
    ++restartsLeft_;  // a server that no longer has that file starts it over
    return true;
}

TransferError FileDownload::Write(std::string_view bytes) {
    if (written_ + static_cast<std::int64_t>(bytes.size()) > options_.maxBytes) {
        return TransferError::TooLarge;
    }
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
    ClearNote(fd_);
    written_ = 0;
    return true;
}

void FileDownload::Report() {
    if (options_.progress) options_.progress(written_, total_);
}

FileDownload::Reply FileDownload::Room() const {
    if (total_ < 0) return Reply::Body;  // the cap and the disk tell as the bytes come
    if (total_ > options_.maxBytes) return Reply::TooLarge;
    const std::int64_t free = FreeBytes(fd_);
    if (free >= 0 && total_ - written_ > free) return Reply::NoSpace;
    return Reply::Body;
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
        return Room();
    }
    if (!success || status == 206) return ranged ? Reply::RangeRefused : Reply::Other;
    if (ranged || written_ > 0) {
        // The server sends the whole file again (it changed, or it ignores ranges): start
        // over, once.
        if (restartsLeft_ == 0) return Reply::Refused;
        --restartsLeft_;
        if (!Truncate()) return Reply::Refused;
    }
    total_ = transfer.ContentLength();
    validator_ = Validator(transfer);
    const Reply room = Room();
    if (room == Reply::Body) WriteNote(fd_, {.validator = validator_, .length = total_});
    return room;
}

TransferError FileDownload::Attempt(const std::string& url, bool ranged) {
    TransferRequest request = DownloadRequest(url, options_.timeouts, options_.proxy);
    request.receiveBufferBytes = ReceiveBufferBytes;
    request.stop = options_.stop;
    if (ranged) {
        request.rangeFrom = written_;
        // The rest of the same file, or the whole file when it changed meanwhile.
        if (!validator_.empty()) request.headers.push_back("If-Range: " + validator_);
    }
    bodyReply_ = false;
    Transfer transfer(std::move(request));
    const bool headers = transfer.WaitForHeaders();
    status_ = transfer.Status();
    if (!headers) return transfer.Error();
    Transfer::Sink sink = [](std::string_view) { return TransferError::None; };
    switch (Judge(transfer, ranged)) {
        case Reply::Body:
            bodyReply_ = true;
            sink = [this](std::string_view bytes) { return Write(bytes); };
            break;
        case Reply::Other:
            break;  // not the file's bytes: kept out of it
        case Reply::RangeRefused:
            rangeRefused_ = true;
            return TransferError::Other;
        case Reply::Refused:
            return TransferError::Other;
        case Reply::TooLarge:
            return TransferError::TooLarge;
        case Reply::NoSpace:
            return TransferError::DiskFull;
    }
    transfer.ReceiveInto(sink);
    const TransferError error = transfer.Error();
    if (error != TransferError::None || !bodyReply_ || total_ < 0) return error;
    // A body that ended short of its announced length is cut, however it ended.
    if (written_ < total_) return TransferError::Interrupted;
    if (written_ > total_) return TransferError::Other;
    return TransferError::None;
}

FileDownloadResult FileDownload::Run(const std::string& url) {
    FileDownloadResult result;
    int resumesLeft = options_.maxResumes;
    // A file taken up from an earlier run goes on where it ended.
    bool ranged = written_ > 0;
    if (ranged) Report();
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
    if (result.complete) {
        ClearNote(fd_);  // the file is whole: nothing left to continue
        Report();
    }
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

FileDownloadResult HttpDownloadToFile(std::string_view address, int fd,
                                      const FileDownloadOptions& options) {
    FileDownloadResult result;
    const std::string url(UpToNul(address));
    if (!IsAddress(url)) {
        result.error = TransferError::BadAddress;
        return result;
    }
    FileDownload download(fd, options);
    if (!download.Prepare()) {
        result.error = TransferError::WriteFailed;
        return result;
    }
    return download.Run(url);
}

FileDownloadResult HttpDownloadToFile(std::string_view address, std::string_view path,
                                      const FileDownloadOptions& options) {
    FileDownloadResult result;
    if (!IsAddress(UpToNul(address))) {
        result.error = TransferError::BadAddress;
        return result;
    }
    const int fd = CreateForWriting(path);
    if (fd < 0) {
        result.error = errno == ENOSPC ? TransferError::DiskFull : TransferError::WriteFailed;
        return result;
    }
    result = HttpDownloadToFile(address, fd, options);
    if (::close(fd) != 0 && errno != EINTR && result.complete) {
        result.complete = false;
        result.error = TransferError::WriteFailed;
    }
    return result;
}

}  // namespace quillet
