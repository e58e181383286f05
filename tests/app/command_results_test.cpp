/*
 * Tests that DownloadFailure turns a FileDownloadResult into a FailureReason, and that
 * PageRequestFailure does the same for a request's status text. Each test walks a table of cases
 * and checks the kind, the HTTP status and the words FailureText gives the user. SCOPED_TRACE
 * labels any failure with the case's name or status text.
 */
#include "app/command_results.h"

#include <gtest/gtest.h>

#include "runtime/http_download.h"

namespace quillet {
namespace {

using Kind = FailureReason::Kind;

// One table row: a download result and the reason it must give. httpStatus is 0 where the reason
// is expected to carry no status.
struct TransferCase {
    const char* name;
    FileDownloadResult download;
    Kind kind;
    long httpStatus;
    const char* text;
};

// The rows set the order of the checks. A status outside 200–299 wins over any transfer error. A
// stop gives Stopped with status 0. Any other error, or an incomplete result with none, gives
// Transfer and keeps the 200. A complete 2xx with zero bytes gives EmptyBody.
TEST(DownloadFailure, TellsWhyATransferIsNoSong) {
    const TransferCase cases[] = {
        {"whole body", {.status = 200, .complete = true, .bytes = 10}, Kind::None, 0, ""},
        {"last 2xx status", {.status = 299, .complete = true, .bytes = 1}, Kind::None, 0, ""},
        {"first status past 2xx",
         {.status = 300, .complete = true, .bytes = 1},
         Kind::HttpStatus,
         300,
         "HTTP status 300"},
        {"not found",
         {.status = 404, .complete = true, .bytes = 0},
         Kind::HttpStatus,
         404,
         "HTTP status 404"},
        // The error status is what the user needs to hear, not the cut that followed it.
        {"error status, then cut",
         {.status = 503, .complete = false, .error = TransferError::Interrupted},
         Kind::HttpStatus,
         503,
         "HTTP status 503"},
        {"stopped midway",
         {.status = 200, .complete = false, .stopped = true, .error = TransferError::Stopped},
         Kind::Stopped,
         0,
         "stopped"},
        {"time-out",
         {.status = 200, .complete = false, .bytes = 5, .error = TransferError::TimedOut},
         Kind::Transfer,
         200,
         "time-out"},
        {"no host",
         {.error = TransferError::NameResolution},
         Kind::Transfer,
         0,
         "host name not resolved"},
        {"disk full",
         {.status = 200, .complete = false, .bytes = 4096, .error = TransferError::DiskFull},
         Kind::Transfer,
         200,
         "disk full"},
        {"no reason given",
         {.status = 200, .complete = false},
         Kind::Transfer,
         200,
         "transfer failed"},
        {"empty body",
         {.status = 200, .complete = true, .bytes = 0},
         Kind::EmptyBody,
         200,
         "empty body"},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FailureReason reason = DownloadFailure(c.download);
        EXPECT_EQ(reason.kind, c.kind);
        EXPECT_EQ(reason.httpStatus, c.httpStatus);
        // Failed() must agree with the kind: true for every kind except None.
        EXPECT_EQ(reason.Failed(), c.kind != Kind::None);
        // The transfer error is compared only for Transfer reasons, since the table sets no
        // expected value for the other kinds.
        if (c.kind == Kind::Transfer) {
            EXPECT_EQ(reason.transfer, c.download.error);
        }
        EXPECT_EQ(FailureText(reason), c.text);
    }
}

// The rows show 2xx texts as success and 301 or 404 as HttpStatus. The 701 and 712 texts are
// Request failures whose words are the status text as given. An empty text reads "no reply", and
// "20" is no status code at all.
TEST(PageRequestFailure, ReadsTheRequestsStatusText) {
    struct Case {
        const char* statusText;
        Kind kind;
        long httpStatus;
        const char* text;
    };
    const Case cases[] = {
        {"200 OK", Kind::None, 0, ""},
        {"204 No Content", Kind::None, 0, ""},
        {"301 Moved Permanently", Kind::HttpStatus, 301, "HTTP status 301"},
        {"404 Not Found", Kind::HttpStatus, 404, "HTTP status 404"},
        // A stage that failed before any reply speaks for itself.
        {"712 服务器未响应!", Kind::Request, 0, "712 服务器未响应!"},
        {"701 解析URL地址失败!", Kind::Request, 0, "701 解析URL地址失败!"},
        {"", Kind::Request, 0, "no reply"},
        {"20", Kind::Request, 0, "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusText);
        const FailureReason reason = PageRequestFailure(c.statusText);
        EXPECT_EQ(reason.kind, c.kind);
        EXPECT_EQ(reason.httpStatus, c.httpStatus);
        EXPECT_EQ(FailureText(reason), c.text);
    }
}

}  // namespace
}  // namespace quillet
