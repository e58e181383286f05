/*
 * Implements the WinHttpLayer calls over libcurl. Open, Connect and OpenRequest build plain heap
 * objects that only record settings, and the setter calls fill the request's TransferRequest.
 * SendRequest turns that setup into a Transfer and connects, and from then on every setter refuses
 * the handle. ReceiveResponse waits for the final headers, after which QueryDataAvailable,
 * ReadData and QueryHeaders read from the Transfer. Every handle shares the WinHttpObject base, so
 * each call can check its kind with dynamic_cast and CloseHandle can delete any of them.
 */
#include <curl/curl.h>

#include <algorithm>

#include "text/text_primitives.h"
#include "web/http_address.h"
#include "web/message_pump.h"
#include "web/transfer/transfer.h"
#include "web/winhttp_layer.h"

namespace quillet {

// Polymorphic base of every handle: the virtual destructor lets CloseHandle delete a Session,
// Connection or Request through the base pointer, and lets dynamic_cast tell them apart.
struct WinHttpObject {
    virtual ~WinHttpObject() = default;
};

namespace {

// A session keeps only the proxy choice; Connect copies it into each connection made from it.
struct Session final : WinHttpObject {
    int accessType = winhttp::AccessNoProxy;
    std::string proxyName;
};

struct Connection final : WinHttpObject {
    int accessType = winhttp::AccessNoProxy;
    std::string proxyName;
    std::string host;
    int port = 0;
};

// setup collects every setting until SendRequest; transfer stays null until then, and received
// becomes true once the final headers have arrived.
struct Request final : WinHttpObject {
    TransferRequest setup;
    std::unique_ptr<Transfer> transfer;
    bool received = false;
};

// Null for a null handle or for one that is not a request, so every request call rejects sessions
// and connections.
Request* AsRequest(WinHttpLayer::Handle handle) {
    return dynamic_cast<Request*>(handle);
}

// One part of a parsed address, or nothing.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    // curl_url_get allocates the part; a failure or an absent part yields an empty string, and
    // curl_free accepts the null left behind.
    char* value = nullptr;
    std::string text;
    if (curl_url_get(url, part, &value, flags) == CURLUE_OK && value != nullptr) text = value;
    curl_free(value);
    return text;
}

std::chrono::milliseconds Limit(int ms) {
    // Zero or less: no limit of our own (libcurl's defaults stand: no idle limit, its own
    // connect time-out).
    return std::chrono::milliseconds(ms > 0 ? ms : 0);
}

}  // namespace

CurlWinHttp::CurlWinHttp(CurlLayerOptions options) : options_(std::move(options)) {}

bool CurlWinHttp::CheckPlatform() {
    // Usable only when libcurl was built with TLS support, so that https requests have a backend.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
}

bool CurlWinHttp::CrackUrl(std::string_view url, UrlComponents& parts) {
    // An embedded zero byte is refused because the text reaches libcurl as a C string, which would
    // end there.
    if (url.empty() || url.find('\0') != std::string_view::npos) return false;
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return false;
    const std::string text(url);
    // CURLU_ALLOW_SPACE makes the parser accept spaces in the address instead of failing.
    bool ok = curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK;
    if (ok) {
        const std::string scheme = AsciiLower(UrlPart(parsed, CURLUPART_SCHEME));
        const std::string host = UrlPart(parsed, CURLUPART_HOST);
        const std::string port = UrlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        ok = (scheme == "http" || scheme == "https") && !host.empty() && !port.empty();
        if (ok) {
            parts.scheme = scheme == "https" ? winhttp::SchemeHttps : winhttp::SchemeHttp;
            // libcurl keeps the brackets of an IPv6 literal; the host name has none.
            parts.host =
                host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
            parts.port = std::stoi(port);
            parts.path = UrlPart(parsed, CURLUPART_PATH);
            const std::string query = UrlPart(parsed, CURLUPART_QUERY);
            // The query keeps a leading question mark, so path plus extraInfo rebuilds the request
            // target: /a and ?b=1 give /a?b=1.
            parts.extraInfo = query.empty() ? "" : "?" + query;
        }
    }
    curl_url_cleanup(parsed);
    return ok;
}

WinHttpLayer::Handle CurlWinHttp::Open(int accessType, std::string_view proxyName) {
    // Only no-proxy and named-proxy access are accepted; any other type gets no session.
    if (accessType != winhttp::AccessNoProxy && accessType != winhttp::AccessNamedProxy) {
        return nullptr;
    }
    if (accessType == winhttp::AccessNamedProxy && proxyName.empty()) return nullptr;
    auto* session = new Session;
    session->accessType = accessType;
    session->proxyName = proxyName;
    return session;
}

WinHttpLayer::Handle CurlWinHttp::Connect(Handle session, std::string_view host, int port) {
    const auto* s = dynamic_cast<Session*>(session);
    // The port must lie in 1 to 65535; any other port, an empty host, or a handle that is not a
    // session gets no connection.
    if (s == nullptr || host.empty() || port <= 0 || port > 65535) return nullptr;
    auto* connection = new Connection;
    connection->accessType = s->accessType;
    connection->proxyName = s->proxyName;
    connection->host = host;
    connection->port = port;
    return connection;
}

WinHttpLayer::Handle CurlWinHttp::OpenRequest(Handle connection, std::string_view verb,
                                              std::string_view objectName, unsigned flags) {
    const auto* c = dynamic_cast<Connection*>(connection);
    if (c == nullptr || verb.empty()) return nullptr;
    const bool secure = (flags & winhttp::FlagSecure) != 0;
    auto* request = new Request;
    TransferRequest& setup = request->setup;
    // The full address is built from the secure flag, the connection's host and port, and the
    // object name.
    setup.url = TransferUrl(secure, c->host, c->port, objectName);
    setup.method = verb;
    // One rule for every request: the named proxy, or else the standard environment.
    setup.proxy = c->accessType == winhttp::AccessNamedProxy ? ProxyNamedFor(c->proxyName, secure)
                                                             : ProxySetting::System();
    // WinHTTP's own defaults until SetTimeouts and SetOption say otherwise.
    setup.limits.connect = std::chrono::milliseconds(60000);
    setup.limits.idle = std::chrono::milliseconds(30000);
    setup.cookieEngine = true;
    setup.followRedirects = true;
    // Page replies are capped; a larger body ends the transfer with TooLarge.
    setup.maxBodyBytes = MaxPageBodyBytes;
    // The message pump keeps running while the transfer waits on the network.
    setup.whileWaiting = PumpMessages;
    setup.caFile = options_.caFile;
    return request;
}

bool CurlWinHttp::SetTimeouts(Handle request, int resolveMs, int connectMs, int sendMs,
                              int receiveMs) {
    Request* r = AsRequest(request);
    // -1 is accepted and lower values are refused; settings are frozen once the transfer exists.
    if (r == nullptr || r->transfer || resolveMs < -1 || connectMs < -1 || sendMs < -1 ||
        receiveMs < -1) {
        return false;
    }
    r->setup.limits.connect = Limit(connectMs);
    // The transfer has one idle limit, where WinHTTP has separate send and receive limits, so the
    // longer of the two is used: send 5000 and receive 20000 give an idle limit of 20000 ms.
    r->setup.limits.idle = std::max(Limit(sendMs), Limit(receiveMs));
    const std::chrono::milliseconds longest =
        std::max({Limit(resolveMs), Limit(connectMs), Limit(sendMs), Limit(receiveMs)});
    // The total limit is a multiple of the longest single limit; if all four are zero or -1,
    // longest is zero, and so is the total, which means no limit.
    r->setup.limits.total = longest * TotalTimeoutFactor;
    return true;
}

bool CurlWinHttp::SetCredentials(Handle request, int target, int scheme, std::string_view user,
                                 std::string_view password) {
    Request* r = AsRequest(request);
    // Only Basic authentication can be carried over; any other scheme or target fails the call.
    if (r == nullptr || r->transfer || scheme != winhttp::AuthSchemeBasic) return false;
    if (target == winhttp::AuthTargetServer) {
        r->setup.user = user;
        r->setup.password = password;
    } else if (target == winhttp::AuthTargetProxy) {
        r->setup.proxyUser = user;
        r->setup.proxyPassword = password;
    } else {
        return false;
    }
    return true;
}

bool CurlWinHttp::SetOption(Handle request, int option, std::uint32_t value) {
    Request* r = AsRequest(request);
    if (r == nullptr || r->transfer) return false;
    if (option == winhttp::OptionDisableFeature) {
        // Each bit is honoured separately; other bits are ignored and the call still succeeds.
        if ((value & winhttp::DisableCookies) != 0) r->setup.cookieEngine = false;
        if ((value & winhttp::DisableRedirects) != 0) r->setup.followRedirects = false;
        return true;
    }
    // Enabling SSL revocation checking: libcurl over OpenSSL checks no revocation lists
    // unless given one, so the request goes ahead as it is.
    if (option == winhttp::OptionEnableFeature) return value == winhttp::EnableSslRevocation;
    return false;
}

bool CurlWinHttp::AddRequestHeaders(Handle request, std::string_view headers,
                                    unsigned /*modifiers*/) {
    Request* r = AsRequest(request);
    if (r == nullptr || r->transfer) return false;
    // A line that is no header, or one that would smuggle a line break, refuses the block.
    std::vector<std::string> lines;
    if (!SplitHeaderLines(headers, lines)) return false;
    // Lines accumulate, so a second call appends to the first block rather than replacing it.
    r->setup.headers.insert(r->setup.headers.end(), lines.begin(), lines.end());
    return true;
}

bool CurlWinHttp::SendRequest(Handle request, std::string_view body) {
    Request* r = AsRequest(request);
    if (r == nullptr || r->transfer) return false;
    r->setup.body = std::string(body);
    // An empty body counts as no body.
    r->setup.hasBody = !body.empty();
    // Transfer takes its request by value, so it gets its own copy of setup.
    r->transfer = std::make_unique<Transfer>(r->setup);
    return r->transfer->Send();
}

bool CurlWinHttp::ReceiveResponse(Handle request) {
    Request* r = AsRequest(request);
    // Headers can be awaited only once, and only after SendRequest.
    if (r == nullptr || !r->transfer || r->received) return false;
    r->received = r->transfer->WaitForHeaders();
    return r->received;
}

bool CurlWinHttp::QueryDataAvailable(Handle request, std::size_t& count) {
    Request* r = AsRequest(request);
    if (r == nullptr || !r->received) return false;
    count = r->transfer->WaitForData();
    // Zero bytes after a successful ending is the end of the body and still succeeds; zero after a
    // failure reports failure.
    return count > 0 || !r->transfer->Failed();
}

bool CurlWinHttp::ReadData(Handle request, char* buffer, std::size_t size, std::size_t& read) {
    Request* r = AsRequest(request);
    read = 0;
    if (r == nullptr || !r->received || (buffer == nullptr && size > 0)) return false;
    // A zero-size read succeeds without touching the transfer.
    if (size == 0) return true;
    // Nothing buffered: this is the end of the body if the transfer did not fail; otherwise the
    // call fails, with read left at zero.
    if (r->transfer->WaitForData() == 0) return !r->transfer->Failed();
    read = r->transfer->Read(buffer, size);
    return true;
}

bool CurlWinHttp::QueryHeaders(Handle request, int infoLevel, char* buffer, std::size_t& length) {
    const Request* r = AsRequest(request);
    if (r == nullptr || !r->received || infoLevel != winhttp::QueryRawHeadersCrlf) return false;
    // The raw headers are cut at any zero byte before copying; the page request first calls this
    // with a null buffer to learn the length.
    return CopyWithNul(UpToNul(r->transfer->RawHeaders()), buffer, length);
}

void CurlWinHttp::CloseHandle(Handle handle) {
    // The virtual destructor frees whichever kind the handle is, and a request's Transfer goes
    // with it.
    delete handle;
}

WinHttpLayer& DefaultWinHttpLayer() {
    // One shared layer, built with default options on first use.
    static CurlWinHttp layer;
    return layer;
}

}  // namespace quillet
