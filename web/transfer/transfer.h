#pragma once

// One HTTP exchange over libcurl: the only place the program drives libcurl's transfer loop.
// Every request goes through it: the page requests, the size query, the song download, the
// preview's picture and the cover. It keeps the time-outs on the time-out clock, caps the
// body, decides the proxy by one rule, and ends within a poll slice of a stop request.
//
// It is driven step by step (connected, final headers in, body bytes buffered) for callers
// that hand out those stages, or drained into a sink for callers that stream the body.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "web/transfer/proxy_setting.h"
#include "web/transfer/transfer_deadlines.h"
#include "web/transfer/transfer_error.h"

namespace quillet {

struct TransferRequest {
    std::string url{};          ///< absolute http or https address
    std::string method{"GET"};  ///< "GET", "POST", "HEAD" or another verb
    std::string body{};         ///< sent when hasBody (or with a POST)
    bool hasBody = false;
    /// Request header lines, without CR LF. Only these go out beside Host, Content-Length and
    /// the user agent: libcurl adds no Accept, Content-Type or Expect line of its own.
    std::vector<std::string> headers{};
    std::string userAgent{};  ///< sent unless empty
    ProxySetting proxy{};
    std::string user{}, password{};            ///< Basic credentials for the server
    std::string proxyUser{}, proxyPassword{};  ///< Basic credentials for the proxy
    bool cookieEngine = false;  ///< libcurl's cookie handling, for this exchange only
    bool followRedirects = true;
    bool http10 = false;          ///< speak HTTP/1.0 instead of 1.1
    std::int64_t rangeFrom = -1;  ///< asks for the body from this byte on ("Range: bytes=N-")
    TransferLimits limits{};
    /// Body bytes beyond which the exchange fails (TooLarge); the bytes that crossed the cap
    /// stay readable, so a reader can tell. Zero: no cap.
    std::size_t maxBodyBytes = 0;
    std::string caFile{};         ///< trusted certificates (PEM) in place of the system's, if given
    long receiveBufferBytes = 0;  ///< libcurl's receive buffer; zero: its default
    /// Runs while the exchange waits on the network (the message pump of a GUI caller).
    std::function<void()> whileWaiting{};
    /// Ends the exchange when stopped; by default the calling thread's (stop_scope.h).
    std::optional<std::stop_token> stop{};
};

class Transfer {
  public:
    /// Takes body bytes as they arrive; returns None to go on, or the error that ends the
    /// exchange (DiskFull, WriteFailed).
    using Sink = std::function<TransferError(std::string_view bytes)>;

    explicit Transfer(TransferRequest request);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    /// Starts the exchange and waits until the request is on its way: true once the
    /// connection stands, false when it could not be made.
    bool Send();
    /// Waits for the final reply's header block; false when the exchange ended without one.
    bool WaitForHeaders();
    /// Waits until body bytes are buffered or the exchange is over; the buffered count.
    std::size_t WaitForData();
    /// Moves up to `size` buffered bytes into `buffer`; the count moved.
    std::size_t Read(char* buffer, std::size_t size);
    /// Hands the rest of the body to `sink` as it arrives, what is buffered first; true when
    /// the exchange ended with the whole reply.
    bool ReceiveInto(const Sink& sink);

    /// Over, and not through a complete reply.
    bool Failed() const { return finished_ && error_ != TransferError::None; }
    /// Why it failed; None while it runs and after a complete reply.
    TransferError Error() const { return finished_ ? error_ : TransferError::None; }
    /// The final reply's status code; 0 before its headers.
    long Status() const;
    /// The final reply's announced body length; -1 when it announced none.
    std::int64_t ContentLength() const;
    /// The value of the final reply's header `name` (letter case ignored; the first one when
    /// repeated), if it has one.
    std::optional<std::string> HeaderField(const char* name) const;
    /// The final reply's raw header block: status line first, every line ending in CR LF, an
    /// empty line last.
    const std::string& RawHeaders() const { return headers_; }

  private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnPrerequest(void* self, char*, char*, int, int);

    bool Start();
    void Configure();
    void ReleaseBody();
    void Finish(TransferError error);
    template <class Done>
    void DriveUntil(Done done);

    struct Handles;
    TransferRequest request_;
    std::unique_ptr<Handles> handles_;
    std::optional<TransferDeadlines> deadlines_{};
    bool started_ = false;
    bool finished_ = false;
    TransferError error_ = TransferError::None;
    bool connected_ = false;
    bool headersFinal_ = false;
    bool blockComplete_ = false;  // the current header block has reached its empty line
    int blockStatus_ = 0;         // status code of the current header block
    std::string headers_{};
    std::string buffer_{};
    std::size_t bufferStart_ = 0;
    std::uint64_t bodyBytes_ = 0;
    const Sink* sink_ = nullptr;
    bool holdBody_ = false;    // the caller has not asked for the body yet
    bool bodyPaused_ = false;  // libcurl holds a chunk of it
};

/// The whole exchange into `sink`; the transfer's error (None after a whole reply) and the
/// final status.
struct FetchOutcome {
    TransferError error = TransferError::None;
    long status = 0;
};
FetchOutcome Fetch(TransferRequest request, const Transfer::Sink& sink);

}  // namespace quillet
