/*
 * Tests the lyrics code. ParseLyricsReply reads a reply's data.lrclist into lines with millisecond
 * starts, sorted by start. LrcText writes them as LRC text, and LyricsFilePath names the .lrc
 * beside a song. LineAt finds the line sung at a position. Literals here are GBK, and Utf8
 * converts them where a reply must be UTF-8.
 */
#include "app/lyrics.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"

namespace quillet {
namespace {

// The reply's text is UTF-8, as the service sends it; this file's literals are GBK.
std::string Utf8(std::string_view gbk) {
    return GbkToUtf8(gbk).str();
}

// A time may be a string or a number of seconds: "0.5" becomes 500 ms, "12.34" 12340 and
// "3723.001" 3723001. The sort is stable.
TEST(Lyrics, ReadsTheLinesOfAReplySortedByStart) {
    const std::string reply = Utf8(R"({"status":200,"data":{"songinfo":{},"lrclist":[)"
                                   R"({"lineLyric":"第二句","time":"12.34"},)"
                                   R"({"lineLyric":"第一句","time":"0.5"},)"
                                   R"({"lineLyric":"","time":12.34},)"
                                   R"({"lineLyric":"한 줄\u000b\u0085끝","time":"3723.001"}]}})");
    const TimedLines lines = ParseLyricsReply(reply);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (TimedLine{500, "第一句"}));
    EXPECT_EQ(lines[1], (TimedLine{12340, "第二句"}));
    EXPECT_EQ(lines[2], (TimedLine{12340, ""}));  // equal starts keep the reply's order
    EXPECT_EQ(lines[3].startMs, 3723001);
    // Korean holds only in GB18030's four-byte part; the controls became blanks.
    EXPECT_EQ(GbkToUtf8(lines[3].text).str(), "\xED\x95\x9C \xEC\xA4\x84  \xEB\x81\x9D");
}

// A reply yields nothing unless it parses as UTF-8 JSON whose data is an object holding a
// non-empty lrclist array. Cut-off text, null, a string, or lrclist nested in an array all give
// none.
TEST(Lyrics, RepliesOfAnyOtherFormHoldNone) {
    for (const char* reply : {
             "", "<html>busy</html>",
             R"({"status":200,"data":{"lrclist":[{"lineLyric":"a","time":"1"}])",  // cut off
             R"({"status":200})", R"({"status":200,"data":null})",
             R"({"status":200,"data":{"lrclist":null}})", R"({"status":200,"data":{"lrclist":[]}})",
             R"({"status":200,"data":{"lrclist":"[]"}})",
             R"({"status":200,"data":[{"lrclist":[{"lineLyric":"a","time":"1"}]}]})",
             R"([{"lineLyric":"a","time":"1"}])",
             "{\"data\":{\"lrclist\":[{\"lineLyric\":\"\xFF\",\"time\":\"1\"}]}}",  // not UTF-8
         }) {
        EXPECT_TRUE(ParseLyricsReply(reply).empty()) << reply;
    }
}

// Only a plain non-negative decimal time is read. "x", "-1", "1e300", "1,5", " 2" and "nan" are
// dropped, as are a missing time, a missing or non-string lyric and a bare number. The remaining
// line still comes through.
TEST(Lyrics, LinesWithoutAReadableTimeAreLeftOut) {
    const TimedLines lines = ParseLyricsReply(
        R"({"data":{"lrclist":[{"lineLyric":"a","time":"x"},{"lineLyric":"b","time":"-1"},)"
        R"({"lineLyric":"c","time":"1e300"},{"lineLyric":"d"},{"time":"1"},{"lineLyric":7,)"
        R"("time":"1"},{"lineLyric":"e","time":"1,5"},{"lineLyric":"f","time":" 2"},)"
        R"({"lineLyric":"g","time":"nan"},7,{"lineLyric":"ok","time":"2.000"}]}})");
    EXPECT_EQ(lines, (TimedLines{{2000, "ok"}}));
}

// A reply with 10 lines more than MaxLyricLines keeps exactly MaxLyricLines.
TEST(Lyrics, ManyLinesAreCut) {
    std::string reply = R"({"data":{"lrclist":[)";
    for (std::size_t i = 0; i < MaxLyricLines + 10; ++i) {
        reply += (i ? "," : "") + std::string(R"({"lineLyric":"x","time":"1"})");
    }
    EXPECT_EQ(ParseLyricsReply(reply + "]}}").size(), MaxLyricLines);
}

// Hundredths are cut, not rounded: 61999 ms is 1 min 1.999 s, giving [01:01.99]. Minutes grow past
// two digits: 6000000 ms is [100:00.00]. An empty list gives empty text.
TEST(Lyrics, LrcLinesCarryMinutesSecondsAndHundredths) {
    const TimedLines lines = {
        {0, "开始"}, {61999, "a"}, {599990, ""}, {6000000, "b"}, {360000000, "c"}};
    EXPECT_EQ(LrcText(lines).str(), Utf8("[00:00.00]开始\n"
                                         "[01:01.99]a\n"
                                         "[09:59.99]\n"
                                         "[100:00.00]b\n"
                                         "[6000:00.00]c\n"));
    EXPECT_TRUE(LrcText({}).empty());
}

// A trailing .mp3 in any case is replaced by .lrc; otherwise .lrc is appended. Dots in folder
// names are never taken as the extension.
TEST(Lyrics, TheLyricsFileSitsBesideTheSong) {
    const std::pair<const char*, const char*> cases[] = {
        {"/m/歌手 - 歌.mp3", "/m/歌手 - 歌.lrc"},
        {"/m/a - b.MP3", "/m/a - b.lrc"},
        {"/m/a.b/song", "/m/a.b/song.lrc"},
        {"/m.mp3/.mp3", "/m.mp3/.mp3.lrc"},  // a name that is only the extension keeps it
        {"x.mp3", "x.lrc"},
    };
    for (const auto& [song, lyrics] : cases) EXPECT_EQ(LyricsFilePath(song), lyrics) << song;
}

// LineAt gives the index of the last line starting at or before the position, or -1 before the
// first line or for an empty list. Of equal starts the later wins, so 2000 gives 2.
TEST(Lyrics, TheLineSungAtAMoment) {
    const TimedLines lines = {{1000, "a"}, {2000, "b"}, {2000, "c"}, {5000, "d"}};
    const std::pair<std::int64_t, std::ptrdiff_t> cases[] = {
        {0, -1}, {999, -1}, {1000, 0}, {1999, 0}, {2000, 2}, {4999, 2}, {5000, 3}, {99999, 3}};
    for (const auto& [position, index] : cases) {
        EXPECT_EQ(LineAt(lines, position), index) << position;
    }
    EXPECT_EQ(LineAt({}, 1000), -1);
}

}  // namespace
}  // namespace quillet
