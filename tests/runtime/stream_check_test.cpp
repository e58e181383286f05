/*
 * Tests LooksLikeAudio's recognition of sound formats by their leading bytes, and CheckStream's
 * verdict on what an address serves. Each CheckStream case runs against a ScriptedHttpServer that
 * sends a canned reply, and asserts the StreamFault, the HTTP status and the request line the
 * server received. Time-outs run on a FakeClock advanced by WhileTimePasses, so a silent server
 * fails in moments. A stop token requested before the call yields Stopped.
 */
#include "runtime/stream_check.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/fake_clock.h"
#include "tests/web/scripted_http_server.h"

namespace quillet {
namespace {

using namespace std::string_literals;
using test::HttpReply;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using testing_support::FakeClock;

// Byte strings use the s suffix so that embedded zero bytes are kept; without it, "ID3\x03\0..."
// would end at the first zero.
TEST(LooksLikeAudio, KnowsSoundFormatsByTheirFirstBytes) {
    const struct {
        const char* name;
        std::string bytes;
        bool audio;
    } cases[] = {
        {"MP3 with an ID3 tag", "ID3\x03\0\0\0\0\x0F\x76"s, true},
        {"MP3 frame", "\xFF\xFB\x90\x64\0\0"s, true},
        {"MPEG-2 frame", "\xFF\xF3\x48\xC4"s, true},
        {"AAC in ADTS", "\xFF\xF1\x50\x80"s, true},
        {"FLAC", "fLaC\0\0\0\x22"s, true},
        {"Ogg", "OggS\0\x02"s, true},
        {"WAV", "RIFF\x24\0\0\0WAVEfmt "s, true},
        {"AIFF",
         "FORM\0\0\0\x24"
         "AIFFCOMM"s,
         true},
        {"M4A",
         "\0\0\0\x20"
         "ftypM4A "s,
         true},
        {"WMA", "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"s, true},
        {"HTML page", "<!DOCTYPE html><html>", false},
        {"HTML page with blanks before", "\r\n  <html>", false},
        {"JPEG picture", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, false},
        {"PNG picture", "\x89PNG\r\n\x1A\n", false},
        {"WebP picture", "RIFF\x24\0\0\0WEBPVP8 "s, false},
        {"JSON", "{\"error\":\"no such song\"}", false},
        {"one sync byte", "\xFF", false},
        {"nothing", "", false},
    };
    // WAV and WebP both start with RIFF and differ only in the form type at bytes 8 to 11. The
    // empty string and a lone 0xFF sync byte must not count as audio.
    for (const auto& c : cases) EXPECT_EQ(LooksLikeAudio(c.bytes), c.audio) << c.name;
}

TEST(CheckStream, TellsWhatTheAddressServes) {
    // The body opens with an ID3 header followed by 4000 filler bytes.
    const std::string mp3 = "ID3\x03\0\0\0\0\0\0"s + std::string(4000, '\xAA');
    const struct {
        const char* name;
        std::string reply;
        StreamFault fault;
        long status;
    } cases[] = {
        {"song", HttpReply("HTTP/1.1 200 OK", "Content-Type: audio/mpeg\r\n", mp3),
         StreamFault::Playable, 200},
        {"song in part", HttpReply("HTTP/1.1 206 Partial Content", "", "\xFF\xFB\x90\x64"s),
         StreamFault::Playable, 206},
        {"missing song", HttpReply("HTTP/1.1 404 Not Found", "", "<html>Not Found</html>"),
         StreamFault::HttpError, 404},
        {"forbidden song", HttpReply("HTTP/1.1 403 Forbidden", "", ""), StreamFault::HttpError,
         403},
        {"failing server", HttpReply("HTTP/1.1 503 Service Unavailable", "", "busy"),
         StreamFault::HttpError, 503},
        // A web page served under the song's address, labelled as a song or not.
        {"page", HttpReply("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", "<html>hi</html>"),
         StreamFault::NotAudio, 200},
        {"page labelled as a song",
         HttpReply("HTTP/1.1 200 OK", "Content-Type: audio/mpeg\r\n", "<html>hi</html>"),
         StreamFault::NotAudio, 200},
        {"empty body", HttpReply("HTTP/1.1 200 OK", "", ""), StreamFault::NotAudio, 200},
        {"cut before the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n",
         StreamFault::Network, 200},
    };
    // The verdict follows the body, not Content-Type, so a page labelled audio/mpeg is NotAudio. A
    // 4xx or 5xx status gives HttpError even with an empty body. A header promising 5000 bytes
    // with none after it gives Network, yet the 200 status is still reported.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server(c.reply);
        const StreamCheck check = CheckStream(server.Url("/resource/song.mp3"), {});
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.status, c.status);
        // The server must have received a GET for the path exactly as given, over HTTP/1.1.
        EXPECT_EQ(server.Request().rfind("GET /resource/song.mp3 HTTP/1.1\r\n", 0), 0u);
    }
}

TEST(CheckStream, FollowsRedirectsAsThePlayerDoes) {
    ScriptedHttpServer target(HttpReply("HTTP/1.1 404 Not Found", "", ""));
    ScriptedHttpServer first(
        HttpReply("HTTP/1.1 302 Found", "Location: " + target.Url("/gone.mp3") + "\r\n", ""));
    // The 302 points at the second server, and the result carries that server's 404 rather than
    // the redirect.
    const StreamCheck check = CheckStream(first.Url("/a.mp3"), {});
    EXPECT_EQ(check.fault, StreamFault::HttpError);
    EXPECT_EQ(check.status, 404);
}

TEST(CheckStream, AHostThatCannotBeReachedIsTheNetwork) {
    // Starting a server and then destroying it leaves a port that refuses connections.
    std::optional<ScriptedHttpServer> closed(std::in_place, "");
    const std::string refused = closed->Url("/a.mp3");
    closed.reset();  // nothing listens on its port any more
    EXPECT_EQ(CheckStream(refused, {}).fault, StreamFault::Network);
    // Names under .invalid never resolve, so the lookup itself fails.
    EXPECT_EQ(CheckStream("http://host.invalid/a.mp3", {}).fault, StreamFault::Network);

    ScriptedHttpServer silent(std::vector<ScriptedReply>{{.neverAnswer = true}});
    FakeClock clock;
    // The server accepts but never answers, and the fake clock moves 50 ms per 5 ms of real time
    // so the 2-second idle bound passes quickly. The status stays 0 because no reply arrived.
    const StreamCheck check = testing_support::WhileTimePasses(clock, [&] {
        return CheckStream(silent.Url("/a.mp3"), {},
                           {.connect = std::chrono::seconds(2), .idle = std::chrono::seconds(2)});
    });
    EXPECT_EQ(check.fault, StreamFault::Network);
    EXPECT_EQ(check.status, 0);
}

TEST(CheckStream, StopsWhenAsked) {
    ScriptedHttpServer silent(std::vector<ScriptedReply>{{.neverAnswer = true}});
    std::stop_source stop;
    // Stop is requested before the call, so the check ends as Stopped without waiting on the
    // silent server.
    stop.request_stop();
    EXPECT_EQ(CheckStream(silent.Url("/a.mp3"), stop.get_token()).fault, StreamFault::Stopped);
    // A file: address gives Unknown rather than a network or HTTP verdict.
    EXPECT_EQ(CheckStream("file:///tmp/a.mp3", {}).fault, StreamFault::Unknown);
}

}  // namespace
}  // namespace quillet
