/*
 * Checks that RemoteFileSize takes a size from the Content-Length of a GET reply and gives 0 when
 * none can be read. It also checks LeadingInteger, which parses the number. One test wraps a
 * CurlWinInet layer in RecordingWinInet, to check the exact calls made, that no body is read, and
 * the order in which handles close. The proxy variables are cleared around every test, so only
 * UsesSystemProxySettings goes through a proxy.
 */
#include "web/remote_file_size.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/fake_clock.h"
#include "tests/web/recording_layers.h"
#include "tests/web/scripted_http_server.h"

namespace quillet {
namespace {

using test::RecordingWinInet;
using test::ScriptedHttpServer;
using test::ScriptedReply;

// The system proxy settings are the environment's; each test states its own.
class RemoteFileSizeTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : ProxyVariables) unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : ProxyVariables) unsetenv(name);
    }
    static constexpr const char* ProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                     "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                                     "no_proxy",    "NO_PROXY"};
};

TEST_F(RemoteFileSizeTest, ReadsContentLengthWithoutWaitingForBody) {
    // The body never comes: the size must be known from the headers alone.
    ScriptedHttpServer server(std::vector<ScriptedReply>{
        {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 4194304\r\n\r\npart",
         .pause = std::chrono::seconds(20),
         .rest = "never"}});
    CurlWinInet real;
    RecordingWinInet layer(real);
    testing_support::FakeClock clock;  // held still: no time-out can be what ends the query
    // 4194304 is 4 MiB. Only "part" of the body arrives before a 20-second pause, so the size must
    // come from the headers.
    EXPECT_EQ(RemoteFileSize(layer, server.Url("/song.mp3")), 4194304);
    // No ReadFile call was recorded, so the body was never read.
    EXPECT_EQ(layer.Call("ReadFile"), "");
    EXPECT_EQ(layer.Call("Open"), "Open |0|");
    // The recorded call text, flags included, must match exactly.
    EXPECT_EQ(layer.Call("OpenUrl"), "OpenUrl " + server.Url("/song.mp3") + "  80000000");
    // The url handle closes before the internet handle that opened it.
    EXPECT_EQ(layer.closed, (std::vector<std::string>{"url", "internet"}));
    const std::string request = server.Request();
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /song.mp3 HTTP/1.1");
}

// A chunked reply carries no Content-Length, so the 3-byte body still gives 0.
TEST_F(RemoteFileSizeTest, ChunkedReplyHasNoSize) {
    ScriptedHttpServer server(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    EXPECT_EQ(RemoteFileSize(server.Url()), 0);
}

TEST_F(RemoteFileSizeTest, UnreachableHostIsZero) {
    int port = 0;
    {
        // The server goes out of scope at once, leaving a port with no listener behind it.
        ScriptedHttpServer closed("");
        port = closed.Port();
    }
    EXPECT_EQ(RemoteFileSize("http://127.0.0.1:" + std::to_string(port) + "/"), 0);
    // An empty or malformed address also gives 0.
    EXPECT_EQ(RemoteFileSize(""), 0);
    EXPECT_EQ(RemoteFileSize("not an address"), 0);
}

TEST_F(RemoteFileSizeTest, UsesSystemProxySettings) {
    ScriptedHttpServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 77\r\n\r\n");
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    // 77 can only come from the proxy's reply, because the host is not reached directly.
    EXPECT_EQ(RemoteFileSize("http://quillet.test/f.mp3"), 77);
    const std::string request = proxy.Request();
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET http://quillet.test/f.mp3 HTTP/1.1");
}

struct NumberCase {
    const char* name;
    std::string text;
    std::int64_t value;
};

class LeadingIntegerCases : public testing::TestWithParam<NumberCase> {};

TEST_P(LeadingIntegerCases, Reads) {
    EXPECT_EQ(LeadingInteger(GetParam().text), GetParam().value);
}

// LeadingInteger skips leading spaces and tabs, including the full-width space, and takes an
// optional sign. It reads ASCII and full-width digits, even mixed, and stops at the first other
// character. With no digits it gives 0, and it saturates at INT64_MAX. 5368709120 is 5 GiB, beyond
// 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingIntegerCases,
    testing::Values(NumberCase{"Plain", "4194304", 4194304},
                    NumberCase{"LeadingSpaceAndTail", " \t12 MB", 12}, NumberCase{"Sign", "-5", -5},
                    NumberCase{"PlusSign", "+7", 7}, NumberCase{"NoDigits", "abc", 0},
                    NumberCase{"Empty", "", 0},
                    NumberCase{"FullWidthDigits", "\xA3\xB4\xA3\xB2", 42},
                    NumberCase{"MixedDigits",
                               "1\xA3\xB0"
                               "0",
                               100},
                    NumberCase{"FullWidthSpaceSkipped",
                               "\xA1\xA1"
                               "9",
                               9},
                    NumberCase{"LargeFile", "5368709120", 5368709120},
                    NumberCase{"BeyondRangeHeld", "99999999999999999999", INT64_MAX}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quillet
