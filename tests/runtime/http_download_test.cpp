/*
 * Drives HttpDownload and HttpDownloadToFile against ScriptedHttpServer instances that replay byte
 * scripts, then checks the request text each server recorded and the result returned. The
 * in-memory download is checked for its exact GET request, its status and body handling, refusal
 * of other schemes, timeouts, redirects and a size cap. File downloads mostly go through
 * DownloadToFile, which records every progress call and reads the written file back. Those tests
 * cover streaming, resumption with Range and If-Range, length checks, caps, free space, resuming a
 * later run and stop requests. Each server serves its scripted replies in the order given, so
 * Request(1) is the request that follows the first reply.
 */
#include "runtime/http_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "runtime/file_ops.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/web/scripted_http_server.h"

namespace quillet {
namespace {

using test::HttpReply;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using testing_support::FakeClock;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WhileTimePasses;
using testing_support::WriteFileBytes;
using namespace std::string_literals;

// The reply's five-byte body holds a NUL, so the body must be kept as raw bytes and not cut at the
// zero. The request must match byte for byte, so any added, dropped or reordered header fails the
// test.
TEST(HttpDownload, SendsExactlyOneHttp11GetWithOurHeaders) {
    ScriptedHttpServer server("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nab\0cd"s);
    DownloadResult result = HttpDownload(server.Url("/song/1.mp3?x=1"));
    // Exactly one request is sent: a reply that completes gets no retry or second probe.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0],
              "GET /song/1.mp3?x=1 HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.Port()) +
                  "\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                  "Accept: */*\r\n"
                  "\r\n");
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, std::string("ab\0cd", 5));
}

// One row of the table below: the raw bytes the server sends, and the status, body and
// completeness HttpDownload must report for them.
struct ReplyCase {
    const char* name;
    std::string reply;
    long status;
    std::string body;
    bool complete;
};

class HttpDownloadReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(HttpDownloadReplies, YieldsBodyAndStatus) {
    const ReplyCase& c = GetParam();
    ScriptedHttpServer server(c.reply);
    DownloadResult result = HttpDownload(server.Url("/f"));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.complete, c.complete);
}

// An error status still keeps its body, and a body with no Content-Length runs until the close. A
// body of 5 bytes against a Content-Length of 100 is dropped entirely, with complete false. No
// reply at all, or text that is not HTTP, gives status 0.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpDownloadReplies,
    testing::Values(
        ReplyCase{"NotFoundBodyKept", "HTTP/1.0 404 Not Found\r\n\r\nmissing", 404, "missing",
                  true},
        ReplyCase{"BodyUntilClose", "HTTP/1.0 200 OK\r\n\r\nwhole body", 200, "whole body", true},
        ReplyCase{"EmptyBody", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 200, "", true},
        ReplyCase{"CutOffBody", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", 200, "",
                  false},
        ReplyCase{"NoReplyAtAll", "", 0, "", false},
        ReplyCase{"NotHttp", "garbage\r\n\r\n", 0, "", false}),
    [](const auto& param) { return param.param.name; });

TEST(HttpDownload, RefusesEmptyAndForeignAddresses) {
    EXPECT_FALSE(HttpDownload("").complete);
    EXPECT_TRUE(HttpDownload("file:///etc/passwd").body.empty());
    EXPECT_TRUE(HttpDownload("ftp://127.0.0.1/x").body.empty());
}

TEST(HttpDownload, HttpsSpeaksTlsAndFailsCleanlyOnAPlainServer) {
    // The server answers in plain HTTP; the TLS handshake fails, so no bytes come through.
    ScriptedHttpServer server("HTTP/1.0 200 OK\r\n\r\nplain body");
    std::string url = server.Url("/f");
    // Replacing the leading "http" (four characters) with "https" keeps host, port and path, so
    // the client tries TLS against a server that only speaks plain text.
    url.replace(0, 4, "https");
    FakeClock clock;
    DownloadResult result = WhileTimePasses(clock, [&] { return HttpDownload(url, {2, 2}); });
    // The plain reply is never taken as a body: the result is incomplete and empty.
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.body.empty());
}

TEST(HttpDownload, SilentHostEndsAtTheStallTimeout) {
    // The server accepts the connection but never answers. The result must name TimedOut, not some
    // other failure, and carry no bytes.
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.neverAnswer = true}});
    FakeClock clock;
    DownloadResult result = WhileTimePasses(clock, [&] {
        return HttpDownload(server.Url("/f"), {1, 1});
    });
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.error, TransferError::TimedOut);
    EXPECT_TRUE(result.body.empty());
}

TEST(HttpDownload, FollowsRedirects) {
    ScriptedHttpServer target("HTTP/1.0 200 OK\r\n\r\nmoved here");
    // The 302 points at the second server's URL, so the 200 body can only arrive if Location is
    // followed to another port.
    ScriptedHttpServer first("HTTP/1.0 302 Found\r\nLocation: " + target.Url("/t") + "\r\n\r\n");
    DownloadResult result = HttpDownload(first.Url("/f"));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "moved here");
}

// There is no Content-Length and the 1 MiB (1 << 20) block repeats without end. The download must
// stop at its cap and return no partial body rather than a truncated one.
TEST(HttpDownload, BodyBeyondTheCapYieldsNothing) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.bytes = "HTTP/1.0 200 OK\r\n\r\n",
                                                          .rest = std::string(1 << 20, 'x'),
                                                          .repeatRest = true}});
    DownloadResult result = HttpDownload(server.Url("/endless"), {2, 2});
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.body.empty());
}

// The file download: streamed into the file, resumed after an interruption.

struct Recorded {
    FileDownloadResult result;
    std::string file;
    // Each (bytes, total) pair passed to the progress callback, in call order.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

// Downloads into song.mp3 in a fresh temporary folder and returns the result, the file's bytes and
// every progress call. Any progress callback in options is replaced by the recorder. The recorder
// captures recorded by reference, which holds because HttpDownloadToFile has returned before
// recorded is returned.
Recorded DownloadToFile(const std::string& url, FileDownloadOptions options = {}) {
    TempDir dir;
    Recorded recorded;
    options.progress = [&](std::int64_t bytes, std::int64_t total) {
        recorded.progress.emplace_back(bytes, total);
    };
    const std::string path = dir.File("song.mp3");
    recorded.result = HttpDownloadToFile(url, path, options);
    recorded.file = ReadFileBytes(path);
    return recorded;
}

// The first 1000 bytes come with the header and the other 299000 after a 100 ms pause, so progress
// is reported at least twice. No report may go down, each must carry the announced total of
// 300000, and the last must reach it.
TEST(HttpDownloadToFile, StreamsTheBodyAndReportsRisingProgress) {
    const std::string body(300000, 'b');
    ScriptedHttpServer server(std::vector<ScriptedReply>{
        {.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n" + body.substr(0, 1000),
         .pause = std::chrono::milliseconds(100),
         .rest = body.substr(1000)}});
    const Recorded r = DownloadToFile(server.Url("/song.mp3"));
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.result.status, 200);
    EXPECT_EQ(r.result.bytes, 300000);
    EXPECT_TRUE(r.file == body);
    ASSERT_GE(r.progress.size(), 2u);
    for (std::size_t i = 1; i < r.progress.size(); ++i) {
        EXPECT_GE(r.progress[i].first, r.progress[i - 1].first);
        EXPECT_EQ(r.progress[i].second, 300000);
    }
    EXPECT_EQ(r.progress.back().first, 300000);
    // The bytes are the file's: no content coding is asked for.
    EXPECT_EQ(server.Request(0).find("Accept-Encoding"), std::string::npos);
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool MemoryFiguresHold = false;  // quarantine and padding: peak memory says nothing
#else
constexpr bool MemoryFiguresHold = true;
#endif

// A body that arrives faster than it is asked for stays with libcurl, not in a buffer of ours.
TEST(HttpDownloadToFile, StreamsWithFlatMemory) {
    // 48 << 20 is 48 MiB, sent as repeated 1 MiB blocks; the Content-Length ends the body there.
    constexpr std::int64_t Size = std::int64_t{48} << 20;
    ScriptedHttpServer server(std::vector<ScriptedReply>{
        {.bytes = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(Size) + "\r\n\r\n",
         .rest = std::string(1 << 20, 'x'),
         .repeatRest = true}});
    // On Linux ru_maxrss is the peak resident size in kilobytes. The check below therefore allows
    // at most 16 MiB of growth across a 48 MiB download, far less than holding the body would
    // need.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    TempDir dir;
    const FileDownloadResult result = HttpDownloadToFile(server.Url("/song.mp3"), dir.File("s"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.bytes, Size);
    if (MemoryFiguresHold) {
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);
    }
}

// The 404 body "missing" must not reach the file: bytes stays 0 and the file stays empty, though
// the status is still reported.
TEST(HttpDownloadToFile, ErrorReplyIsNotWritten) {
    ScriptedHttpServer server(HttpReply("HTTP/1.0 404 Not Found", "", "missing"));
    const Recorded r = DownloadToFile(server.Url("/song.mp3"));
    EXPECT_EQ(r.result.status, 404);
    EXPECT_EQ(r.result.bytes, 0);
    EXPECT_EQ(r.file, "");
}

// The first connection drops after "abcd" of "abcdefghij"; later ones answer as scripted.
struct ResumeCase {
    const char* name;
    std::vector<ScriptedReply> after;
    bool complete;
    std::string secondRange;  // the Range line of the second request, empty for none
};

class Resume : public testing::TestWithParam<ResumeCase> {};

// The first reply announces 10 bytes but gives only "abcd", so the second request must ask for the
// rest from byte 4. The file and byte count are checked only for rows that expect completion.
TEST_P(Resume, EndsWithTheServedBytesOrFails) {
    const ResumeCase& c = GetParam();
    std::vector<ScriptedReply> replies{
        {.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}};
    replies.insert(replies.end(), c.after.begin(), c.after.end());
    ScriptedHttpServer server(replies);
    const Recorded r = DownloadToFile(server.Url("/song.mp3"));
    EXPECT_EQ(r.result.complete, c.complete);
    if (c.complete) {
        EXPECT_EQ(r.file, "abcdefghij");
        EXPECT_EQ(r.result.bytes, 10);
    }
    // Request(1) is the first continuation. It must contain the row's Range line, and must contain
    // a Range header at all only when the row expects one.
    const std::string second = server.Request(1);
    EXPECT_EQ(second.find("Range: ") != std::string::npos, !c.secondRange.empty()) << second;
    if (!c.secondRange.empty()) {
        EXPECT_NE(second.find(c.secondRange), std::string::npos) << second;
    }
}

// The start of a 206 reply; each row appends its Content-Range value and the rest of the header.
const std::string Partial = "HTTP/1.0 206 Partial Content\r\nContent-Range: ";

// ResumedTwice gets 4 + 2 bytes, then the last 4 from 6-9. ThreeResumesAreEnough gets 4 + 2 + 2 +
// 2 = 10 over three continuations. AFourthIsNot has 4 + 1 + 1 + 1 = 7 after three continuations
// and fails. A 200 in answer to the range starts over from byte 0. A 206 for 0-9, or one with a
// total of 20 instead of 10, is not appended; the full 200 that follows completes the file. A body
// cut at 4 again fails.
INSTANTIATE_TEST_SUITE_P(
    Table, Resume,
    testing::Values(
        ResumeCase{"MatchingRangeIsAppended",
                   {{.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nefghij"}},
                   true,
                   "Range: bytes=4-"},
        ResumeCase{"ResumedTwice",
                   {{.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nef"},
                    {.bytes = Partial + "bytes 6-9/10\r\nContent-Length: 4\r\n\r\nghij"}},
                   true,
                   "Range: bytes=4-"},
        ResumeCase{"ThreeResumesAreEnough",
                   {{.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nef"},
                    {.bytes = Partial + "bytes 6-9/10\r\nContent-Length: 4\r\n\r\ngh"},
                    {.bytes = Partial + "bytes 8-9/10\r\nContent-Length: 2\r\n\r\nij"}},
                   true,
                   "Range: bytes=4-"},
        ResumeCase{"AFourthIsNot",
                   {{.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\ne"},
                    {.bytes = Partial + "bytes 5-9/10\r\nContent-Length: 5\r\n\r\nf"},
                    {.bytes = Partial + "bytes 6-9/10\r\nContent-Length: 4\r\n\r\ng"}},
                   false,
                   "Range: bytes=4-"},
        ResumeCase{"WholeFileAgainStartsOver",
                   {{.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcdefghij"}},
                   true,
                   "Range: bytes=4-"},
        ResumeCase{"WrongRangeStartsOverUnranged",
                   {{.bytes = Partial + "bytes 0-9/10\r\nContent-Length: 10\r\n\r\nabcdefghij"},
                    {.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcdefghij"}},
                   true,
                   "Range: bytes=4-"},
        ResumeCase{"OtherLengthIsRefused",
                   {{.bytes = Partial + "bytes 4-19/20\r\nContent-Length: 16\r\n\r\nefghij"},
                    {.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcdefghij"}},
                   true,
                   "Range: bytes=4-"},
        ResumeCase{"DroppedEveryTimeFails",
                   {{.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}},
                   false,
                   "Range: bytes=4-"}),
    [](const auto& param) { return param.param.name; });

// The continuation names the reply it continues: If-Range with the first reply's strong ETag,
// else its Last-Modified, so a file changed in between comes whole instead of spliced.
struct IfRangeCase {
    const char* name;
    std::string validatorLines;
    std::string ifRange;  // the If-Range value of the continuation, empty for none
};

class IfRange : public testing::TestWithParam<IfRangeCase> {};

// The first reply is HTTP/1.1 with the row's validator headers and stops at 4 of 10 bytes. The
// continuation must ask for bytes=4- and carry the expected If-Range line, or no If-Range when the
// row expects none.
TEST_P(IfRange, CarriesTheFirstRepliesValidator) {
    const IfRangeCase& c = GetParam();
    ScriptedHttpServer server(std::vector<ScriptedReply>{
        {.bytes = "HTTP/1.1 200 OK\r\n" + c.validatorLines + "Content-Length: 10\r\n\r\nabcd"},
        {.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nefghij"}});
    const Recorded r = DownloadToFile(server.Url("/song.mp3"));
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.file, "abcdefghij");
    const std::string second = server.Request(1);
    EXPECT_NE(second.find("Range: bytes=4-\r\n"), std::string::npos) << second;
    if (c.ifRange.empty()) {
        EXPECT_EQ(second.find("If-Range"), std::string::npos) << second;
    } else {
        EXPECT_NE(second.find("\r\nIf-Range: " + c.ifRange + "\r\n"), std::string::npos) << second;
    }
}

// A fixed HTTP-date used as Last-Modified; If-Range must repeat it unchanged.
const std::string Modified = "Sat, 01 Jan 2022 10:00:00 GMT";

// A strong ETag is chosen over Last-Modified, and a weak ETag (W/ prefix) is skipped in favour of
// Last-Modified. With neither header, no If-Range is sent, but the range is still asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, IfRange,
    testing::Values(IfRangeCase{"StrongETag", "ETag: \"v1\"\r\nLast-Modified: " + Modified + "\r\n",
                                "\"v1\""},
                    IfRangeCase{"LastModified", "Last-Modified: " + Modified + "\r\n", Modified},
                    IfRangeCase{"WeakETagIsPassedOver",
                                "ETag: W/\"v1\"\r\nLast-Modified: " + Modified + "\r\n", Modified},
                    IfRangeCase{"NoValidator", "", ""}),
    [](const auto& param) { return param.param.name; });

// A body is whole only when it reaches the length its reply announced, however the server
// ended it.
struct ShortBodyCase {
    const char* name;
    std::vector<ScriptedReply> replies;
    bool complete;
    std::string file;  // when complete
};

class ShortBody : public testing::TestWithParam<ShortBodyCase> {};

// A row that does not complete must also report an error other than None, so a short body never
// passes as a quiet success.
TEST_P(ShortBody, IsNeverTakenForWhole) {
    const ShortBodyCase& c = GetParam();
    ScriptedHttpServer server(c.replies);
    const Recorded r = DownloadToFile(server.Url("/song.mp3"));
    EXPECT_EQ(r.result.complete, c.complete);
    if (c.complete) {
        EXPECT_EQ(r.file, c.file);
    } else {
        EXPECT_NE(r.result.error, TransferError::None);
    }
}

// In the first row the 206 promises 4-9 but carries only 2 bytes, so another continuation from
// byte 6 finishes the file. In the second the 206 carries 1 byte and the next 200 is cut at 4
// again, so the download fails. A chunked body without its closing zero-size chunk counts as cut;
// one with it is whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortBody,
    testing::Values(
        ShortBodyCase{"ContinuationShortOfItsRangeGoesOn",
                      {{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"},
                       {.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 2\r\n\r\nef"},
                       {.bytes = Partial + "bytes 6-9/10\r\nContent-Length: 4\r\n\r\nghij"}},
                      true,
                      "abcdefghij"},
        ShortBodyCase{"ShortContinuationThenCutBodiesFail",
                      {{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"},
                       {.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 1\r\n\r\ne"},
                       {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}},
                      false,
                      ""},
        ShortBodyCase{"CutChunkedBodyFails",
                      {{.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "4\r\nabcd\r\n"}},
                      false,
                      ""},
        ShortBodyCase{"WholeChunkedBody",
                      {{.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "4\r\nabcd\r\n6\r\nefghij\r\n0\r\n\r\n"}},
                      true,
                      "abcdefghij"}),
    [](const auto& param) { return param.param.name; });

// maxBytes lowers the cap to 1 MiB for an endless body sent in 64 KiB blocks with no length. The
// transfer fails with TooLarge, and the file holds no more than the cap. FileDownloadCap itself is
// pinned at 1 << 30, which is 1 GiB.
TEST(HttpDownloadToFile, EndlessBodyStopsAtTheCap) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.bytes = "HTTP/1.1 200 OK\r\n\r\n",
                                                          .rest = std::string(64 * 1024, 'x'),
                                                          .repeatRest = true}});
    FileDownloadOptions options;
    options.maxBytes = 1 << 20;
    const Recorded r = DownloadToFile(server.Url("/endless"), options);
    EXPECT_FALSE(r.result.complete);
    EXPECT_EQ(r.result.error, TransferError::TooLarge);
    EXPECT_LE(r.file.size(), std::size_t{1} << 20);
    EXPECT_EQ(FileDownloadCap, std::int64_t{1} << 30);  // no song comes near
}

// Makes the disk look almost full while it lives.
class AlmostFullDisk {
  public:
    // Replaces the call behind CurrentFreeBytesCall with one that reports 2 free blocks of 4096
    // bytes, 8192 bytes in all, and keeps the previous call.
    AlmostFullDisk() : saved_(CurrentFreeBytesCall()) {
        CurrentFreeBytesCall() = [](int, struct statvfs* info) {
            *info = {};
            info->f_frsize = 4096;
            info->f_bavail = 2;
            return 0;
        };
    }
    // Restores the saved call so that later tests see the real disk. Copying is deleted so that
    // only one object does the restoring.
    ~AlmostFullDisk() { CurrentFreeBytesCall() = saved_; }
    AlmostFullDisk(const AlmostFullDisk&) = delete;
    AlmostFullDisk& operator=(const AlmostFullDisk&) = delete;

  private:
    FreeBytesCall saved_;
};

// Each case announces a length that cannot fit, and is refused before any byte is written.
// 2147483648 is 1 << 31, twice FileDownloadCap, giving TooLarge. 300000 exceeds the 8192 bytes
// AlmostFullDisk reports, giving DiskFull. In both cases the status 200 is still reported.
TEST(HttpDownloadToFile, AnnouncedLengthBeyondCapOrDiskFailsBeforeWriting) {
    struct Case {
        const char* name;
        std::string length;
        bool fullDisk;
        TransferError error;
    };
    const Case cases[] = {
        {"beyond the cap", "2147483648", false, TransferError::TooLarge},
        {"beyond the free space", "300000", true, TransferError::DiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server(std::vector<ScriptedReply>{
            {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + c.length + "\r\n\r\n",
             .rest = std::string(64 * 1024, 'x'),
             .repeatRest = true}});
        // The optional holds the fake only for the case that wants it, and drops it at the end of
        // each iteration.
        std::optional<AlmostFullDisk> disk;
        if (c.fullDisk) disk.emplace();
        const Recorded r = DownloadToFile(server.Url("/song.mp3"));
        EXPECT_FALSE(r.result.complete);
        EXPECT_EQ(r.result.error, c.error);
        EXPECT_EQ(r.result.status, 200);
        EXPECT_EQ(r.result.bytes, 0);
        EXPECT_EQ(r.file, "");
    }
    // A disk with room enough takes the body.
    AlmostFullDisk disk;
    // 8000 bytes fit within the 8192 reported free, so the space check lets this body through.
    ScriptedHttpServer fits(HttpReply("HTTP/1.1 200 OK", "", std::string(8000, 's')));
    EXPECT_TRUE(DownloadToFile(fits.Url("/song.mp3")).result.complete);
}

// A run killed mid-download leaves part of the file; the next run goes on from there when the
// server still has the same file, and starts over when it does not.
struct LaterRunCase {
    const char* name;
    std::string validatorLines;       // of the first run's reply
    std::vector<ScriptedReply> next;  // the replies the next run gets
    bool ranged;                      // the next run asks for the rest first
    std::string ifRange;              // its If-Range value
    std::string file;
};

class LaterRun : public testing::TestWithParam<LaterRunCase> {};

// Sets a user extended attribute on an empty probe file, then removes the probe. The LaterRun test
// checks a user.quillet attribute on the finished file, and skips where the folder cannot keep
// such attributes.
bool KeepsExtendedAttributes(const TempDir& dir) {
    const std::string probe = dir.File("probe");
    WriteFileBytes(probe, "");
    const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
}

// The first reply pauses 20 seconds after "abcd", and the progress callback requests a stop at 4
// bytes. So the first run ends with exactly four bytes on disk, and the second run must take the
// file on from there.
TEST_P(LaterRun, GoesOnFromThePartialFileItFinds) {
    const LaterRunCase& c = GetParam();
    TempDir dir;
    if (!KeepsExtendedAttributes(dir)) {
        GTEST_SKIP() << "the temporary folder keeps no extended attributes";
    }
    std::vector<ScriptedReply> replies{
        {.bytes = "HTTP/1.1 200 OK\r\n" + c.validatorLines + "Content-Length: 10\r\n\r\nabcd",
         .pause = std::chrono::seconds(20),
         .rest = "efghij"}};
    replies.insert(replies.end(), c.next.begin(), c.next.end());
    ScriptedHttpServer server(replies);
    const std::string path = dir.File("MUSIC_1.mp3");

    // The first run ends after four bytes, as a killed one would, its file left as it was.
    std::stop_source stop;
    FileDownloadOptions first;
    first.stop = stop.get_token();
    first.progress = [&](std::int64_t bytes, std::int64_t) {
        if (bytes == 4) stop.request_stop();
    };
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(HttpDownloadToFile(server.Url("/song.mp3"), fd, first).stopped);
    ::close(fd);
    ASSERT_EQ(ReadFileBytes(path), "abcd");

    // Neither open truncates the file, so the second run finds the four bytes the first one left.
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    FileDownloadOptions next;
    next.progress = [&](std::int64_t bytes, std::int64_t total) {
        progress.emplace_back(bytes, total);
    };
    const FileDownloadResult result = HttpDownloadToFile(server.Url("/song.mp3"), fd, next);
    ::close(fd);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.bytes, 10);
    EXPECT_EQ(ReadFileBytes(path), c.file);
    const std::string request = server.Request(1);
    // The next run's request is the second the server sees. It asks for bytes=4- only when the
    // first reply had a validator, and then names that validator in If-Range.
    EXPECT_EQ(request.find("\r\nRange: bytes=4-\r\n") != std::string::npos, c.ranged) << request;
    if (c.ranged) {
        EXPECT_NE(request.find("\r\nIf-Range: " + c.ifRange + "\r\n"), std::string::npos)
            << request;
    }
    ASSERT_FALSE(progress.empty());
    // The last report counts the whole file, 10 of 10, whether the run went on or started over.
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{10}, std::int64_t{10}));
    // Whole, the file carries nothing more for a later run.
    EXPECT_LT(::getxattr(path.c_str(), "user.quillet.length", nullptr, 0), 0);
}

// A changed ETag answered with a full 200 replaces the four old bytes with ABCDEFGHIJ. A 206
// claiming a total of 20 is not appended, and a full fetch follows. With no validator, no Range is
// sent at all.
INSTANTIATE_TEST_SUITE_P(
    Table, LaterRun,
    testing::Values(
        LaterRunCase{"SameFileGoesOn",
                     "ETag: \"v1\"\r\n",
                     {{.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nefghij"}},
                     true,
                     "\"v1\"",
                     "abcdefghij"},
        LaterRunCase{"LastModifiedServesAsWell",
                     "Last-Modified: " + Modified + "\r\n",
                     {{.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nefghij"}},
                     true,
                     Modified,
                     "abcdefghij"},
        LaterRunCase{"ChangedFileStartsOver",
                     "ETag: \"v1\"\r\n",
                     {{.bytes = "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 10\r\n\r\n"
                                "ABCDEFGHIJ"}},
                     true,
                     "\"v1\"",
                     "ABCDEFGHIJ"},
        LaterRunCase{"OtherLengthStartsOver",
                     "ETag: \"v1\"\r\n",
                     {{.bytes = Partial + "bytes 4-19/20\r\nContent-Length: 16\r\n\r\nefghij"},
                      {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nABCDEFGHIJ"}},
                     true,
                     "\"v1\"",
                     "ABCDEFGHIJ"},
        LaterRunCase{"NoValidatorStartsOver",
                     "",
                     {{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nABCDEFGHIJ"}},
                     false,
                     "",
                     "ABCDEFGHIJ"}),
    [](const auto& param) { return param.param.name; });

// The 20-second pause after "abcd" runs past the short timeouts, and the transfer must still
// complete. The second scripted reply is a 206 for bytes 4-9, which fills in "efghij".
TEST(HttpDownloadToFile, StallPastTheTimeOutIsResumed) {
    ScriptedHttpServer server(std::vector<ScriptedReply>{
        {.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd",
         .pause = std::chrono::seconds(20),
         .rest = "efghij"},
        {.bytes = Partial + "bytes 4-9/10\r\nContent-Length: 6\r\n\r\nefghij"}});
    FileDownloadOptions options;
    options.timeouts = {2, 1};
    FakeClock clock;
    const Recorded r =
        WhileTimePasses(clock, [&] { return DownloadToFile(server.Url("/song.mp3"), options); });
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.file, "abcdefghij");
}

TEST(HttpDownloadToFile, StopRequestEndsTheTransferPromptly) {
    ScriptedHttpServer server(
        std::vector<ScriptedReply>{{.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nab",
                                    .pause = std::chrono::seconds(20),
                                    .rest = "cdefghij"}});
    std::stop_source stop;
    FileDownloadOptions options;
    options.stop = stop.get_token();
    FakeClock clock;  // held still: only the stop request can end the transfer
    // Before it requests the stop, the stopper thread waits for the first request, while the
    // 20-second pause holds the rest of the body back.
    std::jthread stopper([&] {
        server.Request(0);  // the transfer is under way
        stop.request_stop();
    });
    const Recorded r = DownloadToFile(server.Url("/song.mp3"), options);
    stopper.join();
    EXPECT_TRUE(r.result.stopped);
    EXPECT_EQ(r.result.error, TransferError::Stopped);
    EXPECT_FALSE(r.result.complete);
    // Only one connection is made: a stopped transfer is not retried or resumed.
    EXPECT_EQ(server.ConnectionCount(), 1);
}

}  // namespace
}  // namespace quillet
