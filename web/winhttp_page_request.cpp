/*
 * Runs one HTTP request through a WinHttpLayer and returns the reply body as text. It reports the
 * status text, headers, cookies, redirect target, raw body and completeness through the optional
 * outputs in args. The steps follow WinHTTP's order: check the platform, split the URL, open a
 * session, a connection and a request, set time-outs, credentials and options, add headers, send,
 * receive, read the body in a loop, then query the raw headers. A failing step sets the status
 * text to that step's error and returns empty text. The message pump runs between steps so that a
 * GUI caller stays responsive.
 */
#include "web/winhttp_page_request.h"

#include <chrono>
#include <vector>

#include "text/com_apartment.h"
#include "text/pattern_object.h"
#include "text/text_extraction.h"
#include "text/text_primitives.h"
#include "web/charset_decode.h"
#include "web/cookie_merge.h"
#include "web/http_address.h"
#include "web/message_pump.h"
#include "web/open_handles.h"
#include "web/spaces.h"
#include "web/transfer/clock.h"

namespace quillet {
namespace {

constexpr std::string_view Crlf = "\r\n";
// Captures a meta tag's charset name in group 1: in <meta charset="utf-8">, the quote is skipped
// and utf-8 is captured.
constexpr std::string_view CharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
// Only this many leading bytes of the body are searched for the charset.
constexpr TextPos CharsetScanBytes = 1024;

// A default line goes out only when its test text is absent from the caller's block; ignoreCase
// chooses the comparison.
struct DefaultHeader {
    std::string_view test;
    bool ignoreCase;
    std::string_view line;
};

// The Content-Type test has no trailing space and is case-sensitive, so only the exact text
// Content-Type: suppresses that default.
constexpr DefaultHeader DefaultHeaders[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", true, "Cache-Control: no-cache"},
};

// Numeric method codes from args; any value other than 1, 2 or 3 means GET.
const char* Verb(int method) {
    switch (method) {
        case 1:
            return "POST";
        case 2:
            return "HEAD";
        case 3:
            return "PUT";
        default:
            return "GET";
    }
}

// The header block: the caller's lines, then each default line its test text is missing from.
Text HeaderBlock(const WinHttpRequestArgs& args) {
    Text block = args.extraHeaders;
    // The caller's block gets a line break first, so the first default line starts a line of its
    // own.
    if (!block.empty()) block += Crlf;
    for (const DefaultHeader& header : DefaultHeaders) {
        // FindText gives -1 when the text is absent, so a line the caller wrote wins over the
        // default.
        if (FindText(block, header.test, 1, header.ignoreCase) == -1) {
            block += header.line;
            block += Crlf;
        }
    }
    // A Cookie line is added only from a non-empty cookie variable, and only if the caller wrote
    // none.
    if (args.cookies != nullptr && !args.cookies->empty() &&
        FindText(block, "Cookie: ", 1, true) == -1) {
        block += "Cookie: ";
        block += *args.cookies;
        block += Crlf;
    }
    return block;
}

// The reply headers walked line by line for the Location (the last one wins).
void FindLocation(std::string_view headers, Text* location) {
    std::size_t pos = 0;
    while (pos < headers.size()) {
        const std::size_t end = headers.find(Crlf, pos);
        // The last line, which lacks CR LF, is still taken whole, because npos minus pos runs past
        // the end and substr stops at the end.
        const std::string_view line = headers.substr(pos, end - pos);
        pos = end == std::string_view::npos ? headers.size() : end + Crlf.size();
        // The test looks at the first 10 bytes, name, colon and space, ignoring case; a result of
        // 1 means the line starts with it, and the rest of the line is the value.
        if (location != nullptr && line.size() >= 10 &&
            FindText(line.substr(0, 10), "Location: ", 1, true) == 1) {
            *location = Text(line.substr(10));
        }
        PumpMessages();
    }
}

// The body as text: up to its first zero byte, or decoded whole from the charset its meta tag
// names within the first 1024 bytes (other than gbk and gb2312). `body` is left intact when
// `keepBody`; otherwise its bytes may be moved into the text, which saves a copy of a large
// body on the common path.
Text BodyText(Bytes& body, bool keepBody, PatternObject& pattern) {
    // plain stops at the first zero byte; it is the text searched for a meta tag and the fallback
    // result.
    const std::string_view plain = UpToNul(body);
    std::optional<Text> decoded;
    // COM is initialised only around the pattern work and released again before the text is built.
    ComInitialize();
    // The pattern runs over at most the first CharsetScanBytes bytes of plain, counted from
    // position 1.
    if (pattern.Create(CharsetPattern, MidText(plain, 1, CharsetScanBytes))) {
        const Text charset = pattern.SubMatchText(1, 1);
        // gbk and gb2312 are left undecoded; any other named charset decodes the whole body,
        // including bytes past a zero byte.
        if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
            decoded = DecodeCharsetToGbk(body, charset);
        }
        PumpMessages();
    }
    ComUninitialize();
    PumpMessages();
    if (decoded) return std::move(*decoded);
    if (keepBody) return Text(plain);
    const std::size_t length = plain.size();
    // The body's buffer becomes the text and is cut at the first zero byte; body is left
    // moved-from, which is why this path runs only when the caller does not want the bytes back.
    Text text = std::move(body);
    text.resize(length);
    return text;
}

}  // namespace

// Uses the shared libcurl-backed layer.
Text WinHttpPageRequest(std::string_view url, const WinHttpRequestArgs& args) {
    return WinHttpPageRequest(DefaultWinHttpLayer(), url, args);
}

Text WinHttpPageRequest(WinHttpLayer& layer, std::string_view url, const WinHttpRequestArgs& args) {
    // Start time for the whole-reply deadline that the read loop checks.
    const Clock::TimePoint started = Clock::CurrentTime();
    PatternObject pattern;
    Text status;
    // The status text reaches the caller on every way out.
    struct StatusWriter {
        const Text& status;
        Text* out;
        bool written = false;
        ~StatusWriter() {
            if (out != nullptr && written) *out = status;
        }
    } writer{status, args.statusText};
    // Cleared first, so every early return reports an incomplete body.
    if (args.bodyWhole != nullptr) *args.bodyWhole = false;
    // Each failure records its error for the writer to hand out and yields empty text.
    auto fail = [&](std::string_view error) {
        status = error;
        writer.written = true;
        PumpMessages();
        return Text();
    };
    OpenHandles<WinHttpLayer> handles(layer);

    if (!layer.CheckPlatform()) return fail(winhttp_error::NoPlatform);
    PumpMessages();

    WinHttpLayer::UrlComponents parts;
    if (!layer.CrackUrl(url, parts)) return fail(winhttp_error::BadUrl);
    const bool secure = parts.scheme == winhttp::SchemeHttps;
    // An empty path becomes /; otherwise the query follows the path.
    const Text objectName = parts.path.empty() ? Text("/") : parts.path + parts.extraInfo;
    PumpMessages();

    const int accessType = args.proxy.empty() ? winhttp::AccessNoProxy : winhttp::AccessNamedProxy;
    // For an http address the proxy name gets the prefix http=; for https it goes as given.
    const Text proxyName = args.proxy.empty() ? Text() : secure ? args.proxy : "http=" + args.proxy;
    const WinHttpLayer::Handle session = handles.Keep(layer.Open(accessType, proxyName));
    if (session == nullptr) return fail(winhttp_error::NoSession);
    PumpMessages();

    const WinHttpLayer::Handle connection =
        handles.Keep(layer.Connect(session, parts.host, parts.port));
    if (connection == nullptr) return fail(winhttp_error::NoConnection);
    PumpMessages();

    const WinHttpLayer::Handle request = handles.Keep(layer.OpenRequest(
        connection, Verb(args.method), objectName, secure ? winhttp::FlagSecure : 0));
    if (request == nullptr) return fail(winhttp_error::NoRequest);
    PumpMessages();

    // Seconds beyond what fits in milliseconds are held at the largest value.
    const int timeoutMs = args.timeoutSeconds <= 0                 ? 30000
                          : args.timeoutSeconds > INT32_MAX / 1000 ? INT32_MAX
                                                                   : args.timeoutSeconds * 1000;
    // One value sets all four limits, so the layer's connect and idle limits equal it and its
    // total is that value times TotalTimeoutFactor: 10 seconds gives 10000 ms each.
    if (!layer.SetTimeouts(request, timeoutMs, timeoutMs, timeoutMs, timeoutMs)) {
        return fail(winhttp_error::Timeouts);
    }
    PumpMessages();

    // Credentials are set only when both the name and the password are given.
    if (!args.userName.empty() && !args.password.empty()) {
        if (!layer.SetCredentials(request, winhttp::AuthTargetServer, winhttp::AuthSchemeBasic,
                                  args.userName, args.password)) {
            return fail(winhttp_error::ServerCredentials);
        }
        PumpMessages();
    }
    if (!args.proxyUser.empty() && !args.proxyPassword.empty()) {
        if (!layer.SetCredentials(request, winhttp::AuthTargetProxy, winhttp::AuthSchemeBasic,
                                  args.proxyUser, args.proxyPassword)) {
            return fail(winhttp_error::ProxyCredentials);
        }
        PumpMessages();
    }

    // With a cookie variable, cookies stay enabled and the revocation option is requested instead;
    // without one, cookies are switched off for this request.
    const bool cookieOption =
        args.cookies != nullptr
            ? layer.SetOption(request, winhttp::OptionEnableFeature, winhttp::EnableSslRevocation)
            : layer.SetOption(request, winhttp::OptionDisableFeature, winhttp::DisableCookies);
    if (!cookieOption) return fail(winhttp_error::CookieOption);
    PumpMessages();

    if (args.noRedirect) {
        if (!layer.SetOption(request, winhttp::OptionDisableFeature, winhttp::DisableRedirects)) {
            return fail(winhttp_error::RedirectOption);
        }
        PumpMessages();
    }

    if (!layer.AddRequestHeaders(request, HeaderBlock(args), winhttp::AddReqFlagAddReplace)) {
        return fail(winhttp_error::Headers);
    }
    PumpMessages();

    // postData is sent as the body; an empty one sends none.
    if (!layer.SendRequest(request, args.postData)) return fail(winhttp_error::Send);
    PumpMessages();

    // Waits for the final reply's header block.
    if (!layer.ReceiveResponse(request)) return fail(winhttp_error::NoResponse);
    PumpMessages();

    // A reply that outlasts its time or outgrows the cap fails as a read failure does, the
    // text read so far dropped.
    const auto deadline = started + std::chrono::milliseconds(timeoutMs) * TotalTimeoutFactor;
    Bytes body;
    bool whole = true;  // no read failed; the status text cannot tell, the headers replace it
    for (;;) {
        std::size_t available = 0;
        const bool queried = layer.QueryDataAvailable(request, available);
        // A failed query, or zero bytes available, ends the loop.
        const bool more = queried && available >= 1;
        // The deadline and the cap are checked before each read; cap minus size cannot underflow,
        // because each read stays within the room that the previous check allowed.
        if (Clock::CurrentTime() >= deadline ||
            (more && available > MaxPageBodyBytes - body.size())) {
            return fail(winhttp_error::Read);
        }
        // whole ends as the last query's result, so a failed final query leaves it false even
        // after successful reads.
        whole = queried;
        if (!more) break;
        const std::size_t start = body.size();
        body.resize(start + available);
        std::size_t read = 0;
        if (!layer.ReadData(request, body.data() + start, available, read)) {
            // A failed read drops only the space reserved for it, keeps earlier bytes, and stops
            // the loop with the body marked incomplete.
            body.resize(start);
            status = winhttp_error::Read;
            writer.written = true;
            whole = false;
            break;
        }
        // Only the bytes actually read are kept, and never more than were requested.
        body.resize(start + std::min(read, available));
    }
    PumpMessages();

    std::size_t headerLength = 0;
    // A null buffer asks only for the length.
    layer.QueryHeaders(request, winhttp::QueryRawHeadersCrlf, nullptr, headerLength);
    Text headers(headerLength, '\0');
    // Without headers the function returns empty text and sets no header, cookie or body output.
    if (headerLength == 0 ||
        !layer.QueryHeaders(request, winhttp::QueryRawHeadersCrlf, headers.data(), headerLength)) {
        PumpMessages();
        return Text();
    }
    // Cuts the buffer at its first zero byte, dropping the terminator and any space beyond it.
    headers.resize(UpToNul(headers).size());
    PumpMessages();

    // "HTTP/1.1 200 OK": the status code and reason phrase start at the 10th byte.
    const std::size_t lineEnd = headers.size() >= 9 ? headers.find(Crlf, 9) : Text::npos;
    status = lineEnd == Text::npos ? Text() : headers.substr(9, lineEnd - 9);
    writer.written = true;

    headers = ReplaceText(headers, "Set-Cookie", "Set-Cookie");
    // The reply's cookies are appended to what the caller's variable already holds, after a
    // separator so that its last item and the first new one stay two items.
    Text received = args.receivedCookies != nullptr ? *args.receivedCookies : Text();
    const std::size_t heldLength = received.size();
    // A held list that does not end in ; gets the separator: a=1 becomes a=1; before b=2 is added.
    if (const Text held = TrimSpaces(received); !held.empty() && held.back() != ';') {
        received += "; ";
    }
    if (const std::optional<Text> values = SetCookieValues(headers)) {
        received += *values;
    } else {
        // With no Set-Cookie values, the separator is removed again, leaving the caller's text as
        // it was.
        received.resize(heldLength);
    }
    // location is written only when some Location line exists.
    FindLocation(headers, args.location);
    if (args.responseHeaders != nullptr) *args.responseHeaders = headers;
    // The caller's cookie list is merged with the held and new cookies.
    if (args.cookies != nullptr) MergeCookies(*args.cookies, received);
    if (args.receivedCookies != nullptr) *args.receivedCookies = std::move(received);

    // The body bytes stay intact only when the caller asks for them, and are then handed back
    // beside the text.
    Text text = BodyText(body, args.bodyBytes != nullptr, pattern);
    if (args.bodyBytes != nullptr) *args.bodyBytes = std::move(body);
    // whole reflects only the read loop; every earlier failure leaves it false.
    if (args.bodyWhole != nullptr) *args.bodyWhole = whole;
    return text;
}

}  // namespace quillet
