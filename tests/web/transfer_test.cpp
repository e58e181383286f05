// The transfer core: its limits on the time-out clock, its stop, header access and body cap.

#include "web/transfer/transfer.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "tests/support/fake_clock.h"
#include "tests/web/scripted_http_server.h"
#include "web/transfer/stop_scope.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using testing_support::FakeClock;
using testing_support::WhileTimePasses;

struct DeadlineCase {
    const char* name;
    TransferLimits limits;
    bool connected;
    std::chrono::milliseconds sinceStart;
    std::chrono::milliseconds sinceActivity;  // since connecting or the last bytes
    bool expired;
};

class Deadlines : public testing::TestWithParam<DeadlineCase> {};

TEST_P(Deadlines, ExpireByTheLimitThatApplies) {
    const DeadlineCase& c = GetParam();
    const Clock::TimePoint start{std::chrono::hours(1)};
    const Clock::TimePoint now = start + c.sinceStart;
    TransferDeadlines deadlines(c.limits, start);
    if (c.connected) deadlines.Connected(now - c.sinceActivity);
    EXPECT_EQ(deadlines.Expired(now), c.expired);
}

constexpr TransferLimits Limits{.connect = 2s, .idle = 1s, .total = 4s};

INSTANTIATE_TEST_SUITE_P(
    Table, Deadlines,
    testing::Values(DeadlineCase{"ConnectingInTime", Limits, false, 1999ms, 0ms, false},
                    DeadlineCase{"ConnectingTooLong", Limits, false, 2s, 0ms, true},
                    // Once connected the connect limit no longer counts, the idle one does.
                    DeadlineCase{"ConnectedAndActive", Limits, true, 3s, 999ms, false},
                    DeadlineCase{"ConnectedAndSilent", Limits, true, 1500ms, 1s, true},
                    // A trickle keeps every read in time; only the total limit ends it.
                    DeadlineCase{"TrickleWithinTheTotal", Limits, true, 3999ms, 10ms, false},
                    DeadlineCase{"TrickleBeyondTheTotal", Limits, true, 4s, 10ms, true},
                    DeadlineCase{"ZeroMeansNoLimit", TransferLimits{0ms, 0ms, 0ms}, true, 10h, 10h,
                                 false}),
    [](const auto& row) { return row.param.name; });

TEST(Transfer, SilenceEndsWithATimeOutOnTheClock) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.neverAnswer = true}});
    FakeClock clock;
    const TransferError error = WhileTimePasses(clock, [&] {
        Transfer transfer({.url = server.Url("/f"), .limits = {.connect = 5s, .idle = 1s}});
        transfer.WaitForHeaders();
        return transfer.Error();
    });
    EXPECT_EQ(error, TransferError::TimedOut);
}

// The calling thread's stop token reaches a transfer that was handed none, and a stop
// requested from elsewhere ends the wait at once: the clock is held still, so nothing else
// could end it.
TEST(Transfer, StopOfTheCallingThreadEndsIt) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.neverAnswer = true}});
    FakeClock clock;
    std::stop_source stop;
    std::jthread stopper([&] {
        server.Request(0);
        stop.request_stop();
    });
    const StopScope scope(stop.get_token());
    Transfer transfer({.url = server.Url("/f")});
    EXPECT_FALSE(transfer.WaitForHeaders());
    EXPECT_EQ(transfer.Error(), TransferError::Stopped);

    Transfer late({.url = server.Url("/f")});  // asked to stop before it starts
    EXPECT_FALSE(late.Send());
    EXPECT_EQ(late.Error(), TransferError::Stopped);
}

TEST(Transfer, HeadersOfTheFinalReplyAfterARedirect) {
    ScriptedHttpServer target(
        "HTTP/1.1 200 OK\r\ncontent-RANGE: bytes 0-1/2\r\nX-Twice: a\r\nX-Twice: b\r\n"
        "Content-Length: 2\r\n\r\nok");
    ScriptedHttpServer first("HTTP/1.1 302 Found\r\nLocation: " + target.Url("/t") +
                             "\r\nX-First: 1\r\nContent-Length: 0\r\n\r\n");
    Transfer transfer({.url = first.Url("/f")});
    ASSERT_TRUE(transfer.WaitForHeaders());
    EXPECT_EQ(transfer.Status(), 200);
    EXPECT_EQ(transfer.ContentLength(), 2);
    EXPECT_EQ(transfer.HeaderField("Content-Range"), "bytes 0-1/2");
    EXPECT_EQ(transfer.HeaderField("X-Twice"), "a");
    EXPECT_EQ(transfer.HeaderField("X-First"), std::nullopt);
    EXPECT_EQ(transfer.RawHeaders().substr(0, 17), "HTTP/1.1 200 OK\r\n");
}

// The bytes that cross the cap stay readable, so a reader can tell the body was too large.
TEST(Transfer, BodyOverTheCapFailsAsTooLarge) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.bytes = "HTTP/1.1 200 OK\r\n\r\n",
                                                          .rest = std::string(1 << 16, 'x'),
                                                          .repeatRest = true}});
    Transfer transfer({.url = server.Url("/endless"), .maxBodyBytes = 1 << 20});
    std::size_t read = 0;
    char buffer[1 << 16];
    while (transfer.WaitForData() > 0) read += transfer.Read(buffer, sizeof buffer);
    EXPECT_EQ(transfer.Error(), TransferError::TooLarge);
    EXPECT_GT(read, std::size_t{1} << 20);
    EXPECT_LT(read, std::size_t{2} << 20);
}

TEST(Transfer, ASinkRefusingTheBytesEndsItWithItsReason) {
    ScriptedHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    const FetchOutcome outcome =
        Fetch({.url = server.Url("/f")}, [](std::string_view) { return TransferError::DiskFull; });
    EXPECT_EQ(outcome.error, TransferError::DiskFull);
    EXPECT_EQ(outcome.status, 200);
}

}  // namespace
}  // namespace quillet
