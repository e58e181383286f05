#include "web/transfer/transfer.h"

#include <curl/curl.h>

#include <algorithm>

#include "web/transfer/stop_scope.h"

// libcurl 7.84 and later initialise themselves on the first curl_easy_init, thread-safely
// (CURL_VERSION_THREADSAFE), so no transfer needs a curl_global_init of its own.

namespace quillet {
namespace {

// The longest one wait on the sockets lasts before the clock is read again. A stop request
// wakes the wait at once.
constexpr int PollSliceMs = 50;

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

TransferError ErrorOf(CURLcode code, bool namedProxy) {
    switch (code) {
        case CURLE_OK:
            return TransferError::None;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return TransferError::BadAddress;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return TransferError::Proxy;
        case CURLE_COULDNT_RESOLVE_HOST:
            return TransferError::NameResolution;
        case CURLE_COULDNT_CONNECT:
            return namedProxy ? TransferError::Proxy : TransferError::Connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return TransferError::Tls;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferError::TimedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return TransferError::Interrupted;
        case CURLE_WRITE_ERROR:
            return TransferError::WriteFailed;
        case CURLE_ABORTED_BY_CALLBACK:
            return TransferError::Stopped;
        default:
            return TransferError::Other;
    }
}

}  // namespace

struct Transfer::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    // Wakes the wait on the sockets when the stop is requested from another thread.
    std::optional<std::stop_callback<std::function<void()>>> wakeOnStop{};
    std::stop_token stop{};

    ~Handles() {
        wakeOnStop.reset();  // waits for a wake-up that is running
        if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }
};

Transfer::Transfer(TransferRequest request)
    : request_(std::move(request)), handles_(std::make_unique<Handles>()) {}

Transfer::~Transfer() = default;

void Transfer::Finish(TransferError error) {
    if (finished_) return;
    finished_ = true;
    // An error the exchange's own callbacks decided (the cap, the sink) outranks the write
    // error libcurl reports for it.
    if (error_ == TransferError::None) error_ = error;
    // A header block that ended before the exchange did is the final one.
    if (blockComplete_) headersFinal_ = true;
}

void Transfer::Configure() {
    CURL* e = handles_->easy;
    const TransferRequest& r = request_;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for resolving
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     static_cast<long>(r.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    if (r.method == "HEAD") {
        // libcurl sends no request body with a HEAD (it awaits no reply body either).
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.hasBody || r.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else if (r.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    // These empty entries keep libcurl from adding its own Accept, Content-Type and Expect
    // lines: only the caller's lines go out.
    curl_slist*& list = handles_->headerList;
    for (const char* internal : {"Accept:", "Content-Type:", "Expect:"}) {
        list = curl_slist_append(list, internal);
    }
    for (const std::string& line : r.headers) {
        if (line.find(':') != std::string::npos) list = curl_slist_append(list, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    if (!r.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, r.userAgent.c_str());
    if (r.rangeFrom >= 0) {
        const std::string range = std::to_string(r.rangeFrom) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());  // libcurl copies the string
    }

    switch (r.proxy.kind) {
        case ProxySetting::Kind::System:
            break;  // libcurl reads the *_proxy variables itself
        case ProxySetting::Kind::None:
            curl_easy_setopt(e, CURLOPT_PROXY, "");
            break;
        case ProxySetting::Kind::Named:
            curl_easy_setopt(e, CURLOPT_PROXY, ("http://" + r.proxy.address).c_str());
            break;
    }
    if (!r.user.empty() || !r.password.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(e, CURLOPT_USERNAME, r.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, r.password.c_str());
    }
    if (!r.proxyUser.empty() || !r.proxyPassword.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, r.proxyUser.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, r.proxyPassword.c_str());
    }
    // An empty file name switches the cookie engine on without reading any file; the cookies
    // live and die with this handle.
    if (r.cookieEngine) curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    if (r.followRedirects) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    }
    if (!r.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.caFile.c_str());
    if (r.receiveBufferBytes > 0) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, r.receiveBufferBytes);

    // Every limit is kept by DriveUntil on the time-out clock, not by libcurl's own timers.
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::OnPrerequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
}

bool Transfer::Start() {
    if (started_) return true;
    started_ = true;
    deadlines_.emplace(request_.limits, Clock::CurrentTime());
    handles_->stop = request_.stop ? *request_.stop : CurrentStopToken();
    handles_->easy = curl_easy_init();
    handles_->multi = curl_multi_init();
    if (handles_->easy == nullptr || handles_->multi == nullptr) {
        Finish(TransferError::Other);
        return false;
    }
    Configure();
    if (curl_multi_add_handle(handles_->multi, handles_->easy) != CURLM_OK) {
        Finish(TransferError::Other);
        return false;
    }
    CURLM* multi = handles_->multi;
    handles_->wakeOnStop.emplace(handles_->stop,
                                 std::function<void()>([multi] { curl_multi_wakeup(multi); }));
    return true;
}

template <class Done>
void Transfer::DriveUntil(Done done) {
    while (!finished_ && !done()) {
        if (handles_->stop.stop_requested()) {
            Finish(TransferError::Stopped);
            break;
        }
        int running = 0;
        if (curl_multi_perform(handles_->multi, &running) != CURLM_OK) {
            Finish(TransferError::Other);
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(handles_->multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                Finish(ErrorOf(message->data.result,
                               request_.proxy.kind == ProxySetting::Kind::Named));
            }
        }
        if (finished_ || done()) break;
        if (deadlines_->Expired(Clock::CurrentTime())) {
            Finish(TransferError::TimedOut);
            break;
        }
        curl_multi_poll(handles_->multi, nullptr, 0, PollSliceMs, nullptr);
        if (request_.whileWaiting) request_.whileWaiting();
    }
}

void Transfer::ReleaseBody() {
    holdBody_ = false;
    if (!bodyPaused_) return;
    bodyPaused_ = false;
    // The chunk libcurl kept may come at once, from inside this call.
    curl_easy_pause(handles_->easy, CURLPAUSE_CONT);
}

bool Transfer::Send() {
    if (!Start()) return false;
    holdBody_ = true;
    DriveUntil([this] { return connected_; });
    return connected_;
}

bool Transfer::WaitForHeaders() {
    if (!Start()) return false;
    holdBody_ = true;
    DriveUntil([this] { return headersFinal_; });
    return headersFinal_;
}

std::size_t Transfer::WaitForData() {
    if (!Start()) return 0;
    ReleaseBody();
    DriveUntil([this] { return buffer_.size() > bufferStart_; });
    return buffer_.size() - bufferStart_;
}

std::size_t Transfer::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, buffer_.size() - bufferStart_);
    buffer_.copy(buffer, n, bufferStart_);
    bufferStart_ += n;
    if (bufferStart_ == buffer_.size()) {
        buffer_.clear();
        bufferStart_ = 0;
    }
    return n;
}

bool Transfer::ReceiveInto(const Sink& sink) {
    Start();
    if (buffer_.size() > bufferStart_) {
        const TransferError refused =
            sink(std::string_view(buffer_).substr(bufferStart_, buffer_.size() - bufferStart_));
        buffer_.clear();
        bufferStart_ = 0;
        if (refused != TransferError::None) {
            error_ = refused;
            Finish(refused);
            return false;
        }
    }
    sink_ = &sink;
    ReleaseBody();
    DriveUntil([] { return false; });
    sink_ = nullptr;
    return !Failed();
}

long Transfer::Status() const {
    long status = 0;
    if (handles_->easy != nullptr)
        curl_easy_getinfo(handles_->easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::int64_t Transfer::ContentLength() const {
    curl_off_t length = -1;
    if (handles_->easy != nullptr) {
        curl_easy_getinfo(handles_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    }
    return length >= 0 ? static_cast<std::int64_t>(length) : -1;
}

std::optional<std::string> Transfer::HeaderField(const char* name) const {
    curl_header* header = nullptr;
    if (handles_->easy == nullptr ||
        curl_easy_header(handles_->easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr) {
        return std::nullopt;
    }
    return std::string(header->value);
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    t->deadlines_->Activity(Clock::CurrentTime());
    if (t->headersFinal_) return length;  // trailers of a chunked body
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new reply (after an interim one or a followed redirect) starts a new block.
        t->headers_.clear();
        t->blockComplete_ = false;
        const std::size_t space = line.find(' ');
        t->blockStatus_ = 0;
        for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            t->blockStatus_ = t->blockStatus_ * 10 + (line[i] - '0');
            if (t->blockStatus_ > 999) break;
        }
    }
    t->headers_.append(line);
    t->headers_.append("\r\n");
    if (line.empty()) {
        t->blockComplete_ = true;
        const bool interim = t->blockStatus_ >= 100 && t->blockStatus_ < 200;
        // libcurl follows a redirect only when the reply names where to.
        const bool followed = t->request_.followRedirects && IsRedirect(t->blockStatus_) &&
                              t->HeaderField("Location").has_value();
        if (!interim && !followed) t->headersFinal_ = true;
    }
    return length;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    t->deadlines_->Activity(Clock::CurrentTime());
    if (t->blockComplete_) t->headersFinal_ = true;
    if (t->holdBody_) {
        // The caller waits for the headers only: the body stays with libcurl until it is
        // asked for, so a streamed body is never buffered here.
        t->bodyPaused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->bodyBytes_ += length;
    const std::size_t cap = t->request_.maxBodyBytes;
    const bool overCap = cap > 0 && t->bodyBytes_ > cap;
    if (t->sink_ != nullptr) {
        const TransferError refused =
            overCap ? TransferError::TooLarge : (*t->sink_)(std::string_view(data, length));
        if (refused == TransferError::None) return length;
        t->error_ = refused;
        return 0;  // ends the exchange with a write error
    }
    if (t->bufferStart_ > 0 && t->bufferStart_ * 2 > t->buffer_.size()) {
        t->buffer_.erase(0, t->bufferStart_);
        t->bufferStart_ = 0;
    }
    t->buffer_.append(data, length);  // kept even over the cap: the reader sees it crossed
    if (!overCap) return length;
    t->error_ = TransferError::TooLarge;
    return 0;
}

int Transfer::OnPrerequest(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->connected_ = true;
    t->deadlines_->Connected(Clock::CurrentTime());
    return CURL_PREREQFUNC_OK;
}

FetchOutcome Fetch(TransferRequest request, const Transfer::Sink& sink) {
    Transfer transfer(std::move(request));
    FetchOutcome outcome;
    transfer.ReceiveInto(sink);
    outcome.error = transfer.Error();
    outcome.status = transfer.Status();
    return outcome;
}

}  // namespace quillet
