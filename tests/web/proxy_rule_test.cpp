// One proxy rule for every request: the proxy a caller names, or else the standard
// environment variables, never a silent direct connection when the environment names one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/web/scripted_http_server.h"
#include "web/remote_file_size.h"
#include "web/winhttp_page_request.h"
#include "web/wininet_page_request.h"

namespace quillet {
namespace {

using test::HttpReply;
using test::ScriptedHttpServer;

// Cleared before and after each test, so a proxy set by the shell or by an earlier test cannot
// route a request.
constexpr const char* ProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                          "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

struct RequestCase {
    const char* name;
    // Sends url through one entry point. An empty proxy means the caller names none.
    std::function<void(const std::string& url, const std::string& proxy)> request;
};

class ProxyRule : public testing::TestWithParam<RequestCase> {
  protected:
    void SetUp() override {
        for (const char* name : ProxyVariables) unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : ProxyVariables) unsetenv(name);
    }
    // The first line of the raw request, up to the first CRLF. Without a CRLF, the whole text is
    // returned.
    static std::string RequestLine(const std::string& request) {
        return request.substr(0, request.find("\r\n"));
    }
};

// The host only the proxy knows: a direct request could not reach it at all.
constexpr const char* Address = "http://quillet.test/page";

TEST_P(ProxyRule, WithoutANamedProxyTheEnvironmentCarriesTheRequest) {
    ScriptedHttpServer proxy(HttpReply("HTTP/1.1 200 OK", "", "ok"));
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    GetParam().request(Address, "");
    // Sent to a proxy, the request line carries the absolute address. This line shows that the
    // proxy received the request, not the host itself.
    EXPECT_EQ(RequestLine(proxy.Request()), "GET http://quillet.test/page HTTP/1.1");
}

TEST_P(ProxyRule, ANamedProxyGoesBeforeTheEnvironment) {
    ScriptedHttpServer environment(HttpReply("HTTP/1.1 200 OK", "", "no"));
    ScriptedHttpServer named(HttpReply("HTTP/1.1 200 OK", "", "ok"));
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(environment.Port())).c_str(), 1);
    GetParam().request(Address, "127.0.0.1:" + std::to_string(named.Port()));
    EXPECT_EQ(RequestLine(named.Request()), "GET http://quillet.test/page HTTP/1.1");
    // The environment's proxy must not even be connected to when a proxy is named.
    EXPECT_EQ(environment.ConnectionCount(), 0);
}

// Each row is one entry point, so both proxy tests run against all three.
INSTANTIATE_TEST_SUITE_P(
    Table, ProxyRule,
    testing::Values(RequestCase{"WinHttpPageRequest",
                                [](const std::string& url, const std::string& proxy) {
                                    WinHttpPageRequest(url, {.proxy = proxy});
                                }},
                    RequestCase{"WinInetPageRequest",
                                [](const std::string& url, const std::string& proxy) {
                                    WinInetPageRequest(url, {.proxy = proxy});
                                }},
                    RequestCase{"RemoteFileSize",
                                [](const std::string& url, const std::string& proxy) {
                                    RemoteFileSize(url, proxy);
                                }}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quillet
