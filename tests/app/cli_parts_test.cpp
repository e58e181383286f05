// quillet-cli's parts: the command line, row lists, JSON and plain text, the progress line and
// the runner that reports rows in order.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/cli/json.h"
#include "app/cli/options.h"
#include "app/cli/plain_text.h"
#include "app/cli/progress_line.h"
#include "app/cli/row_runner.h"

namespace quillet::cli {
namespace {

// Parses the words as a command line of quillet-cli.
std::optional<std::string> Parse(std::vector<std::string> words, Options& options) {
    // The program name goes first so the parsed words start at argv[1], as a real main receives
    // them; the count passed below covers the words only, not the trailing null that ends argv.
    words.insert(words.begin(), "quillet-cli");
    std::vector<char*> argv;
    // Each pointer aims into a string's own buffer, which stays valid because `words` is not
    // changed again before ParseArguments returns; non-const data() gives the char* that argv
    // needs.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return ParseArguments(static_cast<int>(words.size()), argv.data(), options);
}

TEST(CliRowList, ReadsRowsAndRanges) {
    EXPECT_EQ(ParseRowList("1,3-5"), (std::vector<int>{1, 3, 4, 5}));
    // Rows come back sorted with duplicates dropped. For example, 5, then 2-3 (giving 2 and 3),
    // then 3 again and 1 yield 1, 2, 3, 5.
    EXPECT_EQ(ParseRowList("5,2-3,3,1"), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(ParseRowList("7-7"), (std::vector<int>{7}));
    // Each of these yields nullopt: an empty list, zero, a descending range, empty items, open
    // ranges, spaces, a non-digit, a leading sign, and 100001 whether alone or as a range end.
    for (const char* bad : {"", "0", "3-1", "1,,2", "1,", "a", "1-", "-2", "1 ,2", "2-x", "100001",
                            "1-100001", "+1"}) {
        EXPECT_EQ(ParseRowList(bad), std::nullopt) << bad;
    }
}

TEST(CliArguments, OptionsStandAnywhereAndInBothForms) {
    Options options;
    // Options are mixed in. --dir=/x precedes the command, --rows 1,3 sits between the command and
    // the keyword, and values come both as "--x=v" and as "--x v".
    ASSERT_EQ(Parse({"--dir=/x", "download", "--rows", "1,3", "k", "--jobs=2", "--json",
                     "--no-tags", "--service=h:1", "--output={artist}/{title}"},
                    options),
              std::nullopt);
    EXPECT_EQ(options.command, Command::Download);
    EXPECT_EQ(options.keyword, "k");
    EXPECT_EQ(options.dir, "/x");
    EXPECT_EQ(options.rows, (std::vector<int>{1, 3}));
    EXPECT_EQ(options.jobs, 2);
    EXPECT_TRUE(options.json && options.noTags && options.Batch());
    EXPECT_EQ(options.service, "h:1");
    ASSERT_TRUE(options.output);
    // The template {artist}/{title} is held as two components, one per side of the slash.
    EXPECT_EQ(options.output->Components().size(), 2u);

    // After "--" everything is a word, even what looks like an option.
    Options words;
    // --high before the command is still read as an option, while --json after "--" becomes the
    // keyword.
    ASSERT_EQ(Parse({"--high", "resolve", "--", "--json"}, words), std::nullopt);
    EXPECT_EQ(words.command, Command::Resolve);
    EXPECT_EQ(words.keyword, "--json");
    EXPECT_TRUE(words.high);
    EXPECT_FALSE(words.json);

    Options help;
    // --help after the command parses without error, even with no keyword given, and sets `help`
    // instead of failing.
    EXPECT_EQ(Parse({"search", "--help"}, help), std::nullopt);
    EXPECT_TRUE(help.help);
}

TEST(CliArguments, RejectsWhatMakesNoCommand) {
    // Each case is refused. They cover --row or --rows together with --all, jobs of 0 or 17, a
    // reversed range and an empty --dir. They also cover options the command does not take, an
    // unknown short option, a value given to --json, a second word after "--", --output outside
    // download or starting with a slash, and --output with no value.
    const std::vector<std::vector<std::string>> cases = {
        {"download", "k", "--row", "2", "--all"},
        {"download", "k", "--rows", "1", "--all"},
        {"download", "k", "--jobs", "0"},
        {"download", "k", "--jobs", "17"},
        {"download", "k", "--rows", "2-1"},
        {"download", "k", "--dir="},
        {"resolve", "k", "--all"},
        {"resolve", "k", "--no-tags"},
        {"search", "k", "--rows", "1"},
        {"search", "k", "--jobs", "2"},
        {"search", "k", "-x"},
        {"search", "k", "--json=1"},
        {"search", "--", "k", "--json"},
        {"search", "k", "--output", "{title}"},
        {"resolve", "k", "--output", "{title}"},
        {"download", "k", "--output", "/{title}"},
        {"download", "k", "--output"},
    };
    for (const auto& words : cases) {
        Options options;
        // A result other than nullopt is the error text; PrintToString names the failing case.
        EXPECT_NE(Parse(words, options), std::nullopt) << ::testing::PrintToString(words);
    }
}

TEST(CliJson, EscapesWhatJsonMust) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"\xE5\xBE\xAE\xE7\xAC\x91 \xF0\x9F\x8E\xB5",
         "\"\xE5\xBE\xAE\xE7\xAC\x91 \xF0\x9F\x8E\xB5\""},
        // Bytes that are no UTF-8: a stray continuation, a cut sequence, an overlong "/", a
        // surrogate and a lead byte past U+10FFFF.
        // C1 controls (U+009B is CSI) are escaped too; what follows U+009F is not.
        {"\xC2\x9B"
         "2J\xC2\x85\xC2\xA0",
         "\"\\u009b2J\\u0085\xC2\xA0\""},
        {"\x80", "\"\\ufffd\""},
        {"a\xE5\xBE", "\"a\\ufffd\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xF5\x80\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << json;

    // Add keeps insertion order, leaves numbers and booleans unquoted, sends strings through the
    // same escaping, and puts no spaces between members.
    EXPECT_EQ(JsonObject().Add("row", 2).Add("name", "x\"y").Add("ok", true).Str(),
              "{\"row\":2,\"name\":\"x\\\"y\",\"ok\":true}");
}

TEST(CliPlainText, EscapesControlCharactersAndBackslashes) {
    struct Row {
        const char* name;
        std::string text;
        std::string plain;
    };
    // Controls become \t, \n, \r or \xHH with uppercase hex, and a two-byte C1 character is
    // written as one \xHH of its code point. Only pairs led by \xC2 in that range count, so
    // \xC2\xA0 and a \x9B after another lead byte pass unchanged. A backslash doubles so that text
    // already holding "\t" cannot pass for an escape.
    const Row rows[] = {
        {"plain", "\xE5\xBE\xAE Bj\xC3\xB6rk \xF0\x9F\x8E\xB5",
         "\xE5\xBE\xAE Bj\xC3\xB6rk \xF0\x9F\x8E\xB5"},
        {"tab and line breaks", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"escape sequences", "\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
        {"C1",
         "\xC2\x9B"
         "1m\xC2\x80\xC2\x9F",
         "\\x9B1m\\x80\\x9F"},
        {"no C1", "\xC2\xA0\xC3\x9B", "\xC2\xA0\xC3\x9B"},
        {"backslash", "a\\t", "a\\\\t"},
    };
    for (const Row& row : rows) EXPECT_EQ(EscapeControls(row.text), row.plain) << row.name;
}

TEST(CliProgress, TextGivesBytesPercentAndSpeed) {
    // Units step by 1024 with one decimal: 1536 is 1.5 KB, 1536 of 3072 is 50%, and the speed uses
    // the same units.
    EXPECT_EQ(ProgressText(1536, 3072, 1024.0), "1.5 KB / 3.0 KB  50%  1.0 KB/s");
    // A total of -1 drops both the total and the percent. 5<<20 bytes is 5.0 MB, and 512 B/s stays
    // in whole bytes.
    EXPECT_EQ(ProgressText(5 << 20, -1, 512.0), "5.0 MB  512 B/s");
    // A total of 0 is shown like an unknown one, with no percent.
    EXPECT_EQ(ProgressText(0, 0, 0.0), "0 B  0 B/s");
    // 1023 stays in bytes; KB starts at 1024.
    EXPECT_EQ(FormatBytes(1023), "1023 B");
    EXPECT_EQ(FormatBytes(std::int64_t{3} << 30), "3.0 GB");
}

TEST(CliProgress, LineIsRedrawnInPlaceAtMostEveryTenthOfASecond) {
    std::ostringstream out;
    ProgressLine line(out);
    const auto start = ProgressLine::Clock::time_point{} + std::chrono::seconds(100);
    // The first update is drawn at once.
    line.Update(1, 0, 2048, start);
    line.Update(1, 512, 2048, start + std::chrono::milliseconds(50));  // too soon: not drawn
    // 950 ms after the last draw, so this update is drawn. 1024 bytes over the 1000 ms since
    // `start` gives 1.0 KB/s.
    line.Update(1, 1024, 2048, start + std::chrono::milliseconds(1000));
    // 2048 bytes over 1.001 s is about 2046 B/s, which is shown as 2.0 KB/s.
    line.Update(1, 2048, 2048, start + std::chrono::milliseconds(1001));  // done: drawn
    line.Clear();
    // Each draw begins with a carriage return and erase-to-end-of-line, so it overwrites the
    // previous one; Clear writes only that prefix.
    EXPECT_EQ(out.str(),
              "\r\x1b[K0 B / 2.0 KB  0%  0 B/s"
              "\r\x1b[K1.0 KB / 2.0 KB  50%  1.0 KB/s"
              "\r\x1b[K2.0 KB / 2.0 KB  100%  2.0 KB/s"
              "\r\x1b[K");

    // Two downloads at once make one line of their sums; one without a length, no percent.
    std::ostringstream two;
    ProgressLine both(two);
    // Song 1 has 1024 of 4096 bytes and song 2 has 1024 of an unknown length. Their sum is 2.0 KB,
    // and over the one second since song 1's first update that gives 2.0 KB/s. The unknown length
    // leaves out the percent.
    both.Update(1, 1024, 4096, start);
    both.Update(2, 1024, -1, start + std::chrono::seconds(1));
    EXPECT_NE(two.str().find("2 songs  2.0 KB  2.0 KB/s"), std::string::npos) << two.str();
}

TEST(CliRunner, RunsAFewAtATimeAndReportsInOrder) {
    std::mutex mutex;
    std::vector<int> finishedOrder;
    std::vector<int> reported;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<bool> secondDone{false};
    RunInOrder(
        5, 2,
        [&](int index) {
            // `running` counts bodies in progress; the loop raises `most` to the highest count
            // seen, retrying when another thread changed it first.
            const int now = ++running;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            // The first waits until the second is done, so they end out of order.
            if (index == 0) {
                while (!secondDone) std::this_thread::yield();
            }
            // Decremented before recording the finish, so `running` never counts a body that has
            // ended.
            --running;
            {
                std::lock_guard lock(mutex);
                finishedOrder.push_back(index);
            }
            // Set only after index 1 has recorded its finish, so finishedOrder starts with 1. With
            // a single job this would never end, because index 0 would wait for a body that cannot
            // start.
            if (index == 1) secondDone = true;
        },
        [&](int index) { reported.push_back(index); });
    // Reports come in index order even though 1 finished before 0, so the report for 1 waited for
    // 0 to finish.
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(finishedOrder.front(), 1);
    // No more than two bodies ran at once, matching the limit of 2 given above.
    EXPECT_LE(most.load(), 2);
    EXPECT_GE(most.load(), 1);
}

}  // namespace
}  // namespace quillet::cli
