// Every stage of the WinHTTP page request that can fail: its numbered text, the handles
// closed (in reverse order of opening) and the outputs left alone.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/fake_clock.h"
#include "tests/web/recording_layers.h"
#include "tests/web/scripted_http_server.h"
#include "web/winhttp_page_request.h"

namespace quillet {
namespace {

using test::HttpReply;
using test::RecordingWinHttp;
using test::ScriptedHttpServer;
using test::ScriptedReply;

// Expected contents of layer.closed, oldest-opened handle last; None fits the stages that fail
// before any handle is open, including the session's own opening.
const std::vector<std::string> None;
const std::vector<std::string> Session{"session"};
// Handles close in reverse order of opening, so the connection comes before the session it was
// opened from.
const std::vector<std::string> Connection{"connection", "session"};
const std::vector<std::string> All{"request", "connection", "session"};

// One row of the stage table: the layer calls made to fail, the status text expected afterwards,
// and the handles expected to have been closed.
struct StageCase {
    const char* name;
    // The rows tell calls of one name apart by their leading arguments, as the recorded texts
    // show: "SetCredentials 0" is the server credential call and "SetCredentials 1" the proxy one,
    // while "SetOption 79" and "SetOption 63 2" are the cookie and redirect options.
    std::vector<std::string> failing;
    std::string_view status;
    std::vector<std::string> closed;
};

class FailingStage : public testing::TestWithParam<StageCase> {};

TEST_P(FailingStage, ReportsItsTextAndClosesWhatWasOpen) {
    const StageCase& c = GetParam();
    // The reply carries a cookie and a Location so that a request which got past its failing stage
    // would change cookies, received and location; seeing them unchanged shows the request stopped
    // there.
    ScriptedHttpServer server(
        HttpReply("HTTP/1.1 200 OK", "Set-Cookie: s=1\r\nLocation: /x\r\n", "body"));
    CurlWinHttp real;
    RecordingWinHttp layer(real);
    layer.failing = c.failing;
    // Every output starts as a non-empty sentinel, so the checks below show that a failure writes
    // only the status text.
    Text status = "unset", cookies = "a=1", received = "r", headers = "h", location = "l";
    Bytes bytes = "b";
    // Every option is supplied so that each optional stage is reached and can fail: credentials,
    // proxy credentials, the cookie option and the no-redirect option.
    const Text text = WinHttpPageRequest(layer, server.Url(),
                                         {.cookies = &cookies,
                                          .receivedCookies = &received,
                                          .responseHeaders = &headers,
                                          .noRedirect = true,
                                          .userName = "u",
                                          .password = "p",
                                          .proxyUser = "pu",
                                          .proxyPassword = "pp",
                                          .location = &location,
                                          .statusText = &status,
                                          .bodyBytes = &bytes});
    // Whatever the stage, a failed request returns empty text.
    EXPECT_EQ(text, "");
    EXPECT_EQ(status, c.status);
    // Compared as whole sequences, so both which handles were closed and their order must match.
    EXPECT_EQ(layer.closed, c.closed);
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(received, "r");
    EXPECT_EQ(headers, "h");
    EXPECT_EQ(location, "l");
    EXPECT_EQ(bytes, "b");
}

// Rows follow the order of the stages; the lambda turns each row's name into the generated test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingStage,
    testing::Values(
        StageCase{"Platform", {"CheckPlatform"}, winhttp_error::NoPlatform, None},
        StageCase{"CrackUrl", {"CrackUrl"}, winhttp_error::BadUrl, None},
        StageCase{"Session", {"Open"}, winhttp_error::NoSession, None},
        StageCase{"Connection", {"Connect"}, winhttp_error::NoConnection, Session},
        StageCase{"Request", {"OpenRequest"}, winhttp_error::NoRequest, Connection},
        StageCase{"Timeouts", {"SetTimeouts"}, winhttp_error::Timeouts, All},
        StageCase{"ServerCredentials", {"SetCredentials 0"}, winhttp_error::ServerCredentials, All},
        StageCase{"ProxyCredentials", {"SetCredentials 1"}, winhttp_error::ProxyCredentials, All},
        StageCase{"CookieOption", {"SetOption 79"}, winhttp_error::CookieOption, All},
        StageCase{"RedirectOption", {"SetOption 63 2"}, winhttp_error::RedirectOption, All},
        StageCase{"Headers", {"AddRequestHeaders"}, winhttp_error::Headers, All},
        StageCase{"Send", {"SendRequest"}, winhttp_error::Send, All},
        StageCase{"Receive", {"ReceiveResponse"}, winhttp_error::NoResponse, All},
        // A failed header query drops the body and leaves the status as it was...
        StageCase{"HeaderQuery", {"QueryHeaders"}, "unset", All},
        // ...which is the read error when reading failed too.
        StageCase{"ReadThenHeaderQuery", {"ReadData", "QueryHeaders"}, winhttp_error::Read, All}),
    [](const auto& row) { return row.param.name; });

// Unlike the table rows, reading fails while the header query succeeds: the status text becomes
// the reply's status line instead of the read error, and the body output is emptied rather than
// left as it was.
TEST(WinHttpFailures, ReadFailureIsReplacedByStatusLine) {
    ScriptedHttpServer server(HttpReply("HTTP/1.1 200 OK", "", "body"));
    CurlWinHttp real;
    RecordingWinHttp layer(real);
    layer.failing = {"ReadData"};
    Text status;
    Bytes bytes = "old";
    EXPECT_EQ(WinHttpPageRequest(layer, server.Url(), {.statusText = &status, .bodyBytes = &bytes}),
              "");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(layer.closed, All);
}

// A failing QueryDataAvailable is not reported: the text is empty but the status stays the reply's
// status line.
TEST(WinHttpFailures, QueryDataFailureEndsBodySilently) {
    ScriptedHttpServer server(HttpReply("HTTP/1.1 200 OK", "", "body"));
    CurlWinHttp real;
    RecordingWinHttp layer(real);
    layer.failing = {"QueryDataAvailable"};
    Text status;
    EXPECT_EQ(WinHttpPageRequest(layer, server.Url(), {.statusText = &status}), "");
    EXPECT_EQ(status, "200 OK");
}

struct AddressCase {
    const char* name;
    std::string url;
};

class BadAddress : public testing::TestWithParam<AddressCase> {};

// Uses the overload without a layer; each address is expected to fail at the cracking stage.
TEST_P(BadAddress, FailsToCrack) {
    Text status;
    EXPECT_EQ(WinHttpPageRequest(GetParam().url, {.statusText = &status}), "");
    EXPECT_EQ(status, winhttp_error::BadUrl);
}

// Rows: an empty address, no scheme, a scheme that is neither http nor https, no host, and a port
// above 65535, the largest TCP port.
INSTANTIATE_TEST_SUITE_P(Table, BadAddress,
                         testing::Values(AddressCase{"Empty", ""},
                                         AddressCase{"NoScheme", "127.0.0.1/x"},
                                         AddressCase{"OtherScheme", "ftp://127.0.0.1/x"},
                                         AddressCase{"NoHost", "http://"},
                                         AddressCase{"BadPort", "http://127.0.0.1:99999/"}),
                         [](const auto& row) { return row.param.name; });

TEST(WinHttpFailures, ConnectionRefusedFailsToSend) {
    int port = 0;
    {
        // The server exists only inside this block; once it is destroyed its port stays known
        // while nothing listens on it.
        ScriptedHttpServer closed("");
        port = closed.Port();
    }  // nobody listens there any more
    Text status, headers = "h";
    // The refused connection is expected to surface at the Send stage, not at Connect, and the
    // response headers stay untouched.
    EXPECT_EQ(WinHttpPageRequest("http://127.0.0.1:" + std::to_string(port) + "/",
                                 {.responseHeaders = &headers, .statusText = &status}),
              "");
    EXPECT_EQ(status, winhttp_error::Send);
    EXPECT_EQ(headers, "h");
}

TEST(WinHttpFailures, SilentServerTimesOut) {
    // The scripted reply never answers, so the request can only end by its one-second timeout.
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.neverAnswer = true}});
    Text status;
    testing_support::FakeClock clock;
    // The request runs inside WhileTimePasses on a FakeClock; the expected text is NoResponse, the
    // one the ReceiveResponse stage reports.
    EXPECT_EQ(testing_support::WhileTimePasses(clock,
                                               [&] {
                                                   return WinHttpPageRequest(
                                                       server.Url(), {.timeoutSeconds = 1,
                                                                      .statusText = &status});
                                               }),
              "");
    EXPECT_EQ(status, winhttp_error::NoResponse);
}

TEST(WinHttpFailures, MalformedHeaderLineFromCallerIsRefused) {
    ScriptedHttpServer server(HttpReply("HTTP/1.1 200 OK", "", ""));
    Text status;
    // A caller header line without a colon makes the Headers stage fail.
    EXPECT_EQ(
        WinHttpPageRequest(server.Url(), {.extraHeaders = "no colon here", .statusText = &status}),
        "");
    EXPECT_EQ(status, winhttp_error::Headers);
}

}  // namespace
}  // namespace quillet
