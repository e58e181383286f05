/*
 * Checks what WinHttpPageRequest sends and what it hands back on successful paths. A
 * ScriptedHttpServer on the loopback address plays scripted replies and keeps each request it
 * received, and RecordingWinHttp wraps a CurlWinHttp, recording every call as text, the handles it
 * closed, and calls it is told to fail. The tests cover the exact request and layer calls, how the
 * header block is built, method and timeout mapping, proxies and credentials, and cookie
 * extraction and merging. They also cover Location and redirects, turning body bytes into text
 * with charset re-decoding, cut-off bodies and the bodyWhole flag, and message pumping, including
 * a request started from inside the pump.
 */
#include "web/winhttp_page_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "tests/support/fake_clock.h"
#include "tests/web/recording_layers.h"
#include "tests/web/scripted_http_server.h"
#include "text/code_pages.h"
#include "web/message_pump.h"

namespace quillet {
namespace {

using test::HttpReply;
using test::RecordingWinHttp;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using testing_support::WhileTimePasses;

// The header lines sent when the caller adds none, in the order expected both in the
// AddRequestHeaders call and on the wire after the Host line.
constexpr const char* DefaultLines =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";

// HttpReply adds Content-Length and Connection: close after the given lines, as the headers
// expected in DeliversReplyOutputs show.
std::string Ok(const std::string& body, const std::string& headerLines = {}) {
    return HttpReply("HTTP/1.1 200 OK", headerLines, body);
}

class WinHttpPageRequestTest : public testing::Test {
  protected:
    // real_ is declared before layer_ because layer_ is built from it, and members are initialised
    // in declaration order.
    CurlWinHttp real_;
    RecordingWinHttp layer_{real_};
};

TEST_F(WinHttpPageRequestTest, DefaultedCallSendsExactRequest) {
    ScriptedHttpServer server(Ok("hello"));
    EXPECT_EQ(WinHttpPageRequest(layer_, server.Url("/a/b?x=1&y=2")), "hello");
    // The whole request is compared byte for byte: request line, Host with the server's port, the
    // default lines, then the blank line with no body after it.
    EXPECT_EQ(server.Request(), "GET /a/b?x=1&y=2 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.Port()) + "\r\n" + DefaultLines + "\r\n");
    // The trailing space is an empty proxy text; with a proxy the call reads "Open 3" followed by
    // the proxy address.
    EXPECT_EQ(layer_.Call("Open"), "Open 1 ");
    EXPECT_EQ(layer_.Call("OpenRequest"), "OpenRequest GET /a/b?x=1&y=2 00000000");
    EXPECT_EQ(layer_.Call("SetTimeouts"), "SetTimeouts 30000 30000 30000 30000");
    EXPECT_EQ(layer_.Calls("SetOption"), std::vector<std::string>{"SetOption 63 1"});
    // An empty result from Call means the call was never made; without both a user name and a
    // password there is no credential call.
    EXPECT_EQ(layer_.Call("SetCredentials"), "");
    EXPECT_EQ(layer_.Call("AddRequestHeaders"),
              std::string("AddRequestHeaders A0000000 ") + DefaultLines);
    EXPECT_EQ(layer_.closed, (std::vector<std::string>{"request", "connection", "session"}));
}

TEST_F(WinHttpPageRequestTest, DeliversReplyOutputs) {
    ScriptedHttpServer server(Ok("body", "X-One: 1\r\n"));
    Text status, headers, location = "kept";
    Bytes bytes;
    EXPECT_EQ(WinHttpPageRequest(layer_, server.Url(),
                                 {.responseHeaders = &headers,
                                  .location = &location,
                                  .statusText = &status,
                                  .bodyBytes = &bytes}),
              "body");
    EXPECT_EQ(status, "200 OK");
    // The response headers are the raw header block: status line, each header line and the closing
    // blank line.
    EXPECT_EQ(headers,
              "HTTP/1.1 200 OK\r\nX-One: 1\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
    // A reply without a Location line leaves the caller's text as it was.
    EXPECT_EQ(location, "kept");
    EXPECT_EQ(bytes, "body");
}

struct HeaderCase {
    const char* name;
    Text extraHeaders;
    // nullopt means no cookies pointer is passed at all, which is different from passing empty
    // cookies.
    std::optional<Text> cookies;
    Text block;  // what goes to AddRequestHeaders
};

class HeaderBlockCases : public WinHttpPageRequestTest,
                         public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderBlockCases, BuildsBlock) {
    const HeaderCase& c = GetParam();
    ScriptedHttpServer server(Ok(""));
    Text cookies = c.cookies.value_or("");
    WinHttpPageRequest(layer_, server.Url(),
                       {.cookies = c.cookies ? &cookies : nullptr, .extraHeaders = c.extraHeaders});
    EXPECT_EQ(layer_.Call("AddRequestHeaders"), "AddRequestHeaders A0000000 " + c.block);
    // What reaches the server is that block, line for line, after the Host line.
    const std::string request = server.Request();
    // start is just past the Host line's CRLF; the request ends with the block followed by the
    // empty line's CRLF and no body, so dropping the last 2 bytes leaves exactly the block.
    const std::size_t start = request.find("\r\n", request.find("Host: ")) + 2;
    EXPECT_EQ(request.substr(start, request.size() - start - 2), c.block);
}

// Caller lines come first, and a default line is left out when the caller's text contains that
// default's test text; the User-Agent test matches a small-letter name while the Content-Type test
// does not. A caller "cookie:" line also stops the Cookie line built from the cookies, and empty
// cookies add no line.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderBlockCases,
    testing::Values(
        HeaderCase{"SmallLetterUserAgentSuppresses", "user-agent: X", std::nullopt,
                   "user-agent: X\r\n"
                   "Accept: text/html, application/xhtml+xml, */*\r\n"
                   "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "Cache-Control: no-cache\r\n"},
        HeaderCase{"SmallLetterContentTypeDoesNot", "content-type: text/plain", std::nullopt,
                   "content-type: text/plain\r\n"
                   "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                   "Trident/5.0)\r\n"
                   "Accept: text/html, application/xhtml+xml, */*\r\n"
                   "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "Cache-Control: no-cache\r\n"},
        // The test text may occur anywhere, not only at a line start.
        HeaderCase{"TestTextInsideAnotherLine", "X-Accept: y\r\nX-Cache-Control: z", std::nullopt,
                   "X-Accept: y\r\nX-Cache-Control: z\r\n"
                   "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                   "Trident/5.0)\r\n"
                   "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"},
        HeaderCase{"CookiesLast", "", Text("a=1; b=2"),
                   std::string(DefaultLines) + "Cookie: a=1; b=2\r\n"},
        HeaderCase{"CallerCookieLineWins", "cookie: c=3", Text("a=1"),
                   "cookie: c=3\r\n"
                   "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                   "Trident/5.0)\r\n"
                   "Accept: text/html, application/xhtml+xml, */*\r\n"
                   "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "Cache-Control: no-cache\r\n"},
        HeaderCase{"EmptyCookiesNoLine", "", Text(""), DefaultLines}),
    [](const auto& row) { return row.param.name; });

// Supplying a cookies pointer, even one to empty text, turns the only SetOption call from "63 1"
// into "79 1"; both cookies and received end up with the reply's cookie, its path attribute
// dropped.
TEST_F(WinHttpPageRequestTest, CookiesSuppliedKeepCookieEngineAndMerge) {
    ScriptedHttpServer server(Ok("", "Set-Cookie: b=2; path=/\r\n"));
    Text cookies;  // supplied, empty
    Text received;
    WinHttpPageRequest(layer_, server.Url(), {.cookies = &cookies, .receivedCookies = &received});
    EXPECT_EQ(layer_.Calls("SetOption"), std::vector<std::string>{"SetOption 79 1"});
    EXPECT_EQ(cookies, "b=2");
    EXPECT_EQ(received, "b=2");
}

struct MethodCase {
    const char* name;
    // 0 is GET, 1 POST, 2 HEAD and 3 PUT; any other value, such as 7 or -1, is sent as GET.
    int method;
    Text postData;
    std::string requestStart;
};

class MethodCases : public WinHttpPageRequestTest,
                    public testing::WithParamInterface<MethodCase> {};

TEST_P(MethodCases, MapsMethod) {
    const MethodCase& c = GetParam();
    // A HEAD reply is given no body, since none follows the headers of such a reply.
    ScriptedHttpServer server(Ok(c.method == 2 ? "" : "r"));
    WinHttpPageRequest(layer_, server.Url("/m"), {.method = c.method, .postData = c.postData});
    const std::string request = server.Request();
    EXPECT_EQ(request.substr(0, c.requestStart.size()), c.requestStart);
    // A non-empty body goes at the end of the request with a matching Content-Length, even for
    // GET; without one the request ends in the blank line.
    if (!c.postData.empty()) {
        EXPECT_EQ(request.substr(request.size() - c.postData.size()), c.postData);
        EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(c.postData.size())),
                  std::string::npos);
    } else {
        EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MethodCases,
                         testing::Values(MethodCase{"Get", 0, "", "GET /m "},
                                         MethodCase{"Post", 1, "a=1&b=\xD6\xD0", "POST /m "},
                                         MethodCase{"Head", 2, "", "HEAD /m "},
                                         MethodCase{"Put", 3, "x", "PUT /m "},
                                         MethodCase{"SevenIsGet", 7, "", "GET /m "},
                                         MethodCase{"MinusOneIsGet", -1, "", "GET /m "},
                                         MethodCase{"GetCarriesBody", 0, "q=1", "GET /m "}),
                         [](const auto& row) { return row.param.name; });

class TimeoutCases : public WinHttpPageRequestTest,
                     public testing::WithParamInterface<std::pair<int, std::string>> {};

// Whole seconds become milliseconds for all four timeouts, and a value of zero or below falls back
// to 30000.
TEST_P(TimeoutCases, UsesOneValueForAllPhases) {
    ScriptedHttpServer server(Ok(""));
    WinHttpPageRequest(layer_, server.Url(), {.timeoutSeconds = GetParam().first});
    const std::string& t = GetParam().second;
    EXPECT_EQ(layer_.Call("SetTimeouts"), "SetTimeouts " + t + " " + t + " " + t + " " + t);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeoutCases,
                         testing::Values(std::pair{-1, "30000"}, std::pair{0, "30000"},
                                         std::pair{5, "5000"}));

TEST_F(WinHttpPageRequestTest, PlainAddressGoesThroughProxyWithCredentials) {
    ScriptedHttpServer proxy(Ok("via proxy"));
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // The host is never contacted directly: the proxy's reply is returned.
    EXPECT_EQ(WinHttpPageRequest(layer_, "http://quillet.test/p?q=1",
                                 {.proxy = proxyAddress, .proxyUser = "pu", .proxyPassword = "pp"}),
              "via proxy");
    // For an http address the proxy text is prefixed with "http=".
    EXPECT_EQ(layer_.Call("Open"), "Open 3 http=" + proxyAddress);
    EXPECT_EQ(layer_.Call("SetCredentials"), "SetCredentials 1 1 pu pp");
    const std::string request = proxy.Request();
    // Through the proxy the request line carries the absolute address, and the proxy credentials
    // go out as a Basic Proxy-Authorization header.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET http://quillet.test/p?q=1 HTTP/1.1");
    EXPECT_NE(request.find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
}

TEST_F(WinHttpPageRequestTest, SecureAddressTunnelsThroughBareProxy) {
    // The proxy refuses the tunnel with a 403, so the request ends with the Send error text and
    // empty text.
    ScriptedHttpServer proxy(HttpReply("HTTP/1.1 403 Forbidden", "", ""));
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    Text status;
    EXPECT_EQ(
        WinHttpPageRequest(layer_, "https://quillet.test/s",
                           {.proxy = proxyAddress, .timeoutSeconds = 5, .statusText = &status}),
        "");
    // For an https address the proxy is passed bare, without the "http=" prefix, and the proxy
    // receives a CONNECT to port 443.
    EXPECT_EQ(layer_.Call("Open"), "Open 3 " + proxyAddress);
    EXPECT_EQ(proxy.Request().substr(0, 33), "CONNECT quillet.test:443 HTTP/1.1");
    EXPECT_EQ(status, winhttp_error::Send);
}

TEST_F(WinHttpPageRequestTest, ServerBasicCredentialsNeedBothParts) {
    ScriptedHttpServer server(Ok(""));
    WinHttpPageRequest(layer_, server.Url(), {.userName = "user", .password = "pass"});
    EXPECT_EQ(layer_.Call("SetCredentials"), "SetCredentials 0 1 user pass");
    EXPECT_NE(server.Request().find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"),
              std::string::npos);

    // A new recorder on the same real layer; Request(1) is the second request the server received.
    RecordingWinHttp userOnly(real_);
    WinHttpPageRequest(userOnly, server.Url(), {.userName = "user"});
    EXPECT_EQ(userOnly.Call("SetCredentials"), "");
    EXPECT_EQ(server.Request(1).find("Authorization"), std::string::npos);
}

// Set-Cookie names in any case come back in the response headers spelled "Set-Cookie", and
// received joins the name=value pairs with "; " and drops the attributes.
TEST_F(WinHttpPageRequestTest, SetCookieInAnyCaseIsNormalisedAndExtracted) {
    ScriptedHttpServer server(Ok("", "set-cookie: a=1; path=/\r\nSET-COOKIE: b=2\r\n"));
    Text received, headers;
    WinHttpPageRequest(layer_, server.Url(),
                       {.receivedCookies = &received, .responseHeaders = &headers});
    EXPECT_EQ(received, "a=1; b=2");
    EXPECT_NE(headers.find("\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"),
              std::string::npos);

    // Without Set-Cookie lines the caller's text stays as it was.
    ScriptedHttpServer plain(Ok(""));
    Text kept = "x=1";
    // Uses the overload without a layer; a reply with no Set-Cookie lines leaves received
    // untouched.
    WinHttpPageRequest(plain.Url(), {.receivedCookies = &kept});
    EXPECT_EQ(kept, "x=1");
}

// The request carries the jar as given. Afterwards received is its old text with the spaces around
// "=" removed, followed by the new pairs joined by ";" with no space. The jar takes a's new value
// (0 becomes 1), keeps z, drops gone whose new value is "deleted", and gains x from received.
TEST_F(WinHttpPageRequestTest, ReceivedCookiesAppendAndMergeIntoJar) {
    ScriptedHttpServer server(Ok("", "Set-Cookie: a=1; path=/\r\nSet-Cookie: gone=deleted\r\n"));
    Text jar = "gone=7; a=0; z=9";
    Text received = "x = 1";
    WinHttpPageRequest(layer_, server.Url(), {.cookies = &jar, .receivedCookies = &received});
    EXPECT_NE(server.Request().find("\r\nCookie: gone=7; a=0; z=9\r\n"), std::string::npos);
    EXPECT_EQ(jar, "x=1; a=1; z=9");
    EXPECT_EQ(received, "x=1;a=1;gone=deleted");
}

// The Location name is matched in any case and the last matching line wins, but
// "Location:/no-space" with no space after the colon is not taken, so the result is "/second".
TEST_F(WinHttpPageRequestTest, LaterLocationWinsAndStatusTextOfRedirect) {
    ScriptedHttpServer server(HttpReply("HTTP/1.1 302 Found",
                                        "Location: /first\r\nlocation: /second\r\n"
                                        "Location:/no-space\r\n",
                                        "moved"));
    Text location, status;
    EXPECT_EQ(
        WinHttpPageRequest(layer_, server.Url(),
                           {.noRedirect = true, .location = &location, .statusText = &status}),
        "moved");
    EXPECT_EQ(location, "/second");
    EXPECT_EQ(status, "302 Found");
    // noRedirect adds a second SetOption call after the one every request makes.
    EXPECT_EQ(layer_.Calls("SetOption"),
              (std::vector<std::string>{"SetOption 63 1", "SetOption 63 2"}));
}

// With redirects followed, the status text and headers describe the final reply, not the 302.
TEST_F(WinHttpPageRequestTest, RedirectsFollowedByDefault) {
    ScriptedHttpServer target(Ok("arrived"));
    ScriptedHttpServer server(
        HttpReply("HTTP/1.1 302 Found", "Location: " + target.Url("/t") + "\r\n", ""));
    Text status, headers;
    EXPECT_EQ(WinHttpPageRequest(layer_, server.Url(),
                                 {.responseHeaders = &headers, .statusText = &status}),
              "arrived");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(headers.substr(0, 17), "HTTP/1.1 200 OK\r\n");
}

// The library's own cookie handling lives for one call: it carries a cookie set on a redirect
// to the followed request when the caller supplied cookies, and is off when not.
TEST_F(WinHttpPageRequestTest, CookieEngineOnlyWhenCookiesSupplied) {
    ScriptedHttpServer target(Ok("arrived"));
    ScriptedHttpServer server(HttpReply(
        "HTTP/1.1 302 Found", "Set-Cookie: s=1\r\nLocation: " + target.Url("/t") + "\r\n", ""));
    Text jar;
    EXPECT_EQ(WinHttpPageRequest(layer_, server.Url(), {.cookies = &jar}), "arrived");
    EXPECT_NE(target.Request(0).find("\r\nCookie: s=1\r\n"), std::string::npos);

    // Without cookies the same redirect reaches the target with no Cookie line; Request(1) is the
    // target's second request.
    EXPECT_EQ(WinHttpPageRequest(layer_, server.Url()), "arrived");
    EXPECT_EQ(target.Request(1).find("Cookie"), std::string::npos);
}

// The text stops at the first zero byte, here after 100 bytes, while the body bytes keep all 200.
TEST_F(WinHttpPageRequestTest, TextEndsAtFirstZeroByte) {
    std::string body(200, 'x');
    body[100] = '\0';
    ScriptedHttpServer server(Ok(body));
    Bytes bytes;
    const Text text = WinHttpPageRequest(layer_, server.Url(), {.bodyBytes = &bytes});
    EXPECT_EQ(text, std::string(100, 'x'));
    EXPECT_EQ(bytes, body);
}

struct CharsetCase {
    const char* name;
    std::string body;  // reply bytes
    Text text;         // expected result
};

class CharsetCases : public testing::TestWithParam<CharsetCase> {};

const std::string Utf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
const std::string GbkChinese = "\xD6\xD0\xCE\xC4";           // 中文 in GBK

// Uses the overload without a layer; rows show a declared UTF-8 charset turned into the GBK bytes
// of the same text.
TEST_P(CharsetCases, RedecodesDeclaredCharset) {
    ScriptedHttpServer server(Ok(GetParam().body));
    EXPECT_EQ(WinHttpPageRequest(server.Url()), GetParam().text);
}

// The charset is only looked for in a meta tag within the first 1024 bytes: 1030 leading spaces
// push it out of reach, and "charset=utf-8" outside a tag is ignored. Unknown names leave the text
// as received.
INSTANTIATE_TEST_SUITE_P(
    Table, CharsetCases,
    testing::Values(
        CharsetCase{
            "Utf8Declared",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + Utf8Chinese,
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + GbkChinese},
        CharsetCase{"QuotedCharset", "<META charset=\"UTF-8\">" + Utf8Chinese,
                    "<META charset=\"UTF-8\">" + GbkChinese},
        CharsetCase{"DeclaredAfterFirst1024Bytes",
                    std::string(1030, ' ') + "<meta charset=utf-8>" + Utf8Chinese,
                    std::string(1030, ' ') + "<meta charset=utf-8>" + Utf8Chinese},
        CharsetCase{"GbkNotRedecoded", "<meta charset=gbk>\x81\x20" + GbkChinese,
                    "<meta charset=gbk>\x81\x20" + GbkChinese},
        CharsetCase{"Gb2312NotRedecoded", "<meta charset=gb2312>\x81\x20",
                    "<meta charset=gb2312>\x81\x20"},
        // Only the small-letter names are let through: GBK in capitals is decoded again, which
        // shows in the byte that is no GBK character (U+FFFD, in its four-byte form).
        CharsetCase{"GbkInCapitalsRedecoded", "<meta charset=GBK>\x81\x20" + GbkChinese,
                    "<meta charset=GBK>\x84\x31\xA4\x37 " + GbkChinese},
        CharsetCase{"UnknownCharsetLeavesText", "<meta charset=x-no-such-set>\x81\x20",
                    "<meta charset=x-no-such-set>\x81\x20"},
        CharsetCase{"NoMetaTag", "charset=utf-8 " + Utf8Chinese, "charset=utf-8 " + Utf8Chinese},
        CharsetCase{"ZeroByteEndsDecodedText", "<meta charset=utf-8>a" + std::string(1, '\0') + "b",
                    "<meta charset=utf-8>a"}),
    [](const auto& row) { return row.param.name; });

// The reply promises 1000 body bytes but the connection closes after 500: the text holds the 500
// that arrived, and the status is the reply's status line.
TEST_F(WinHttpPageRequestTest, CutOffBodyGivesWhatArrived) {
    ScriptedHttpServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
        std::string(500, 'p'));
    Text status;
    Bytes bytes;
    EXPECT_EQ(
        WinHttpPageRequest(layer_, server.Url(), {.statusText = &status, .bodyBytes = &bytes}),
        std::string(500, 'p'));
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(bytes.size(), 500u);
}

TEST_F(WinHttpPageRequestTest, ReadFailureAfterPartKeepsPartAndStatus) {
    // The body comes in two pieces; the read of the second fails.
    ScriptedHttpServer server(std::vector<ScriptedReply>{
        {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nfirst",
         .pause = std::chrono::milliseconds(300),
         .rest = "second"}});
    layer_.failing = {"ReadData"};
    // The first ReadData succeeds and the next one fails, so what was read stays in both the text
    // and the bytes, and the status stays the reply's status line.
    layer_.readsBeforeFailing = 1;
    Text status;
    Bytes bytes;
    const Text text =
        WinHttpPageRequest(layer_, server.Url(), {.statusText = &status, .bodyBytes = &bytes});
    EXPECT_EQ(text, "first");
    EXPECT_EQ(bytes, "first");
    EXPECT_EQ(status, "200 OK");
}

// Whether the body came whole: the status text cannot say, since the reply's status line
// replaces a read failure's text.
struct WholeCase {
    const char* name;
    ScriptedReply reply;
    std::vector<std::string> failing;  // layer calls made to fail
    bool whole;
    std::string body;
};

class BodyWholeCases : public testing::TestWithParam<WholeCase> {};

TEST_P(BodyWholeCases, TellsAWholeBodyFromACutOne) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{GetParam().reply});
    CurlWinHttp real;
    RecordingWinHttp layer(real);
    layer.failing = GetParam().failing;
    testing_support::FakeClock clock;
    // whole starts as the opposite of the expected value, so the check can only pass if the call
    // writes it.
    bool whole = !GetParam().whole;
    Bytes bytes;
    // The one-second timeout ends the StallAfterTheHeaders row, whose rest only comes after 20
    // seconds.
    WhileTimePasses(clock, [&] {
        return WinHttpPageRequest(layer, server.Url(),
                                  {.timeoutSeconds = 1, .bodyBytes = &bytes, .bodyWhole = &whole});
    });
    EXPECT_EQ(whole, GetParam().whole);
    EXPECT_EQ(bytes, GetParam().body);
}

// A body is whole only when all of it arrived: a connection closed early, a stall, a failed read
// or no reply at all each give false.
INSTANTIATE_TEST_SUITE_P(
    Table, BodyWholeCases,
    testing::Values(WholeCase{"Whole", {.bytes = Ok("body")}, {}, true, "body"},
                    WholeCase{"EmptyAndWhole", {.bytes = Ok("")}, {}, true, ""},
                    WholeCase{"ClosedWithoutTheBody",
                              {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"},
                              {},
                              false,
                              ""},
                    WholeCase{"CutOff",
                              {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfirst"},
                              {},
                              false,
                              "first"},
                    WholeCase{"StallAfterTheHeaders",
                              {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n",
                               .pause = std::chrono::seconds(20),
                               .rest = "late"},
                              {},
                              false,
                              ""},
                    WholeCase{"ReadFails", {.bytes = Ok("body")}, {"ReadData"}, false, ""},
                    WholeCase{"NoReply", {.bytes = Ok("body")}, {"ReceiveResponse"}, false, ""}),
    [](const auto& row) { return row.param.name; });

// Counts the pump's turns; each test resets it before the request it measures.
std::atomic<int> pumped{0};
void CountPump() {
    ++pumped;
}

TEST_F(WinHttpPageRequestTest, PumpsMessagesAtStagesLinesAndWhileWaiting) {
    SetMessagePump(&CountPump);
    const std::string reply = Ok("x", "A: 1\r\nB: 2\r\nC: 3\r\n");
    ScriptedHttpServer quick(reply);
    pumped = 0;
    WinHttpPageRequest(quick.Url());
    const int atStages = pumped;
    // Five header lines, the status line and the empty one each get a turn, besides the stages.
    EXPECT_GE(atStages, 7 + 14);

    // The same reply delayed by 600 ms; waiting for it must add at least five turns beyond the
    // quick request's count.
    ScriptedHttpServer slow(
        std::vector<ScriptedReply>{{.bytes = reply, .delay = std::chrono::milliseconds(600)}});
    pumped = 0;
    WinHttpPageRequest(slow.Url());
    EXPECT_GE(pumped, atStages + 5);
    // Clearing the pump keeps later tests from calling CountPump.
    SetMessagePump(nullptr);
}

// A handler run by the pump may start a second request; it runs to its end inside the first,
// and both get their own replies.
std::string nestedUrl;
Text nestedText;
void NestedRequestPump() {
    if (nestedUrl.empty()) return;
    // The address is taken out on the first turn, so only one nested request runs; the pump turns
    // inside that request find it empty and return at once.
    const std::string url = std::exchange(nestedUrl, {});
    nestedText = WinHttpPageRequest(url);
}

TEST_F(WinHttpPageRequestTest, RequestStartedFromPumpRunsInsideFirst) {
    // The delay keeps the outer request waiting, so the pump runs and starts the nested one
    // meanwhile.
    ScriptedHttpServer outer(std::vector<ScriptedReply>{
        {.bytes = Ok("outer"), .delay = std::chrono::milliseconds(300)}});
    ScriptedHttpServer inner(Ok("inner"));
    nestedUrl = inner.Url();
    nestedText.clear();
    SetMessagePump(&NestedRequestPump);
    EXPECT_EQ(WinHttpPageRequest(layer_, outer.Url()), "outer");
    SetMessagePump(nullptr);
    EXPECT_EQ(nestedText, "inner");
    // The nested request uses the overload without a layer, so layer_ only holds the outer
    // request's three handles, closed after the nested one has finished.
    EXPECT_EQ(layer_.closed, (std::vector<std::string>{"request", "connection", "session"}));
}

}  // namespace
}  // namespace quillet
