/*
 * Exercises PatternObject, which Create loads with a pattern and a subject and then answers
 * queries with 1-based match and group indices through MatchCount, MatchText, SubMatchText and
 * ReplaceMatches. As the tests use them, Create's flags after the subject are case sensitivity,
 * multiline anchors, global matching and the quote marker, in that order. Each object, copy
 * included, holds one apartment initialisation per thread, counted by ComInitCount and released on
 * destruction or on the first Destroy.
 */
#include "text/pattern_object.h"

#include <gtest/gtest.h>

#include <thread>

#include "text/com_apartment.h"

namespace quillet {
namespace {

// Group 4 absorbs whatever keys lie between album and artist.
constexpr const char* SearchPattern =
    "rid':'(.*?)','songName':'(.*?)','album':'(.*?)','(.*?)artist':'(.*?)'";

// Includes an extra x key between album and artist that group 4 must swallow.
std::string Record(const std::string& rid, const std::string& song, const std::string& album,
                   const std::string& artist) {
    return "{'rid':'" + rid + "','songName':'" + song + "','album':'" + album +
           "','x':'1','artist':'" + artist + "'}";
}

TEST(PatternObject, ReadsSearchRecords) {
    const std::string reply = Record("MUSIC_1", "Song A", "Alb", "Singer") +
                              Record("MUSIC_2", "歌曲二", "专辑", "歌手") +
                              Record("MUSIC_3", "C", "", "D");
    PatternObject pattern;
    // Case-insensitive, anchors not multiline, global, quote marker on.
    ASSERT_TRUE(pattern.Create(SearchPattern, reply, false, false, true, true));
    ASSERT_EQ(pattern.MatchCount(), 3);
    // SubMatchCount is the number of groups in the pattern, not a number of matches.
    EXPECT_EQ(pattern.SubMatchCount(), 5);
    EXPECT_EQ(pattern.SubMatchText(2, 2), "歌曲二");
    EXPECT_EQ(pattern.SubMatchText(2, 5), "歌手");
    EXPECT_EQ(pattern.SubMatchText(2, 3), "专辑");
    EXPECT_EQ(pattern.SubMatchText(3, 1), "MUSIC_3");
    EXPECT_EQ(pattern.SubMatchText(3, 3), "");
    // The extra key, with its trailing quote and comma, lands in group 4.
    EXPECT_EQ(pattern.SubMatchText(1, 4), "x':'1','");
}

// The uppercase keys match only while the third argument is false.
TEST(PatternObject, IgnoresCaseUnlessCaseSensitive) {
    const std::string reply = "RID':'1','SONGNAME':'s','ALBUM':'a','ARTIST':'b'";
    PatternObject pattern;
    ASSERT_TRUE(pattern.Create(SearchPattern, reply, false, false, true, true));
    EXPECT_EQ(pattern.MatchCount(), 1);
    ASSERT_TRUE(pattern.Create(SearchPattern, reply, true, false, true, true));
    EXPECT_EQ(pattern.MatchCount(), 0);
}

TEST(PatternObject, OutOfRangeQueriesAreEmpty) {
    PatternObject fresh;
    EXPECT_EQ(fresh.MatchCount(), 0);
    EXPECT_EQ(fresh.SubMatchCount(), 0);
    EXPECT_EQ(fresh.GetPattern(), "");
    EXPECT_EQ(fresh.ReplaceMatches("x"), "");
    EXPECT_EQ(fresh.MatchText(1), "");

    PatternObject pattern;
    ASSERT_TRUE(pattern.Create(SearchPattern, Record("1", "2", "3", "4"), false, false));
    // Group past five, zero or negative; match zero, past the single match or negative: each gives
    // empty text and resets the position to -1.
    for (const auto& [n, k] : {std::pair{1, 9}, {1, 0}, {1, -1}, {0, 1}, {2, 1}, {-7, 2}}) {
        TextPos position = 99;
        EXPECT_EQ(pattern.SubMatchText(n, k, &position), "") << n << "," << k;
        EXPECT_EQ(position, -1);
    }
    EXPECT_EQ(pattern.MatchText(0), "");
    EXPECT_EQ(pattern.MatchText(2), "");
}

TEST(PatternObject, NoMatchAndMalformedPatterns) {
    PatternObject pattern;
    // Finding nothing still succeeds; Create returns false only for a pattern that does not
    // compile.
    EXPECT_TRUE(pattern.Create("zzz", "abc"));
    EXPECT_EQ(pattern.MatchCount(), 0);
    EXPECT_EQ(pattern.SubMatchCount(), 0);

    for (const char* bad : {"(abc", "a[b", "*a", "a{2,1}"}) {
        EXPECT_FALSE(pattern.Create(bad, "abc")) << bad;
        EXPECT_EQ(pattern.MatchCount(), 0);
        EXPECT_EQ(pattern.GetPattern(), bad);  // the engine holds the pattern all the same
        EXPECT_EQ(pattern.ReplaceMatches("x"), "");
    }
}

TEST(PatternObject, QuoteMarker) {
    PatternObject pattern;
    // With the sixth argument true the marker becomes a double quote in the pattern itself, as
    // GetPattern shows.
    ASSERT_TRUE(pattern.Create("#引号a#引号", "x\"a\"y", false, true, true, true));
    EXPECT_EQ(pattern.MatchCount(), 1);
    EXPECT_EQ(pattern.MatchText(1), "\"a\"");
    EXPECT_EQ(pattern.GetPattern(), "\"a\"");

    // With it false the marker stays literal and matches its own characters in the subject.
    ASSERT_TRUE(pattern.Create("#引号a#引号", "x\"a\"y #引号a#引号", false, true, true, false));
    EXPECT_EQ(pattern.MatchCount(), 1);
    EXPECT_EQ(pattern.MatchText(1), "#引号a#引号");
}

TEST(PatternObject, OptionsGlobalMultilineAndDot) {
    PatternObject pattern;
    // Global off stops after the first match, so ReplaceMatches rewrites only "ab".
    ASSERT_TRUE(pattern.Create("a.", "ab ac ad", false, true, false));
    EXPECT_EQ(pattern.MatchCount(), 1);
    EXPECT_EQ(pattern.ReplaceMatches("-"), "- ac ad");

    // Default anchors are multiline and treat both \r\n and \n as line ends, giving three words.
    ASSERT_TRUE(pattern.Create("^\\w+$", "one\r\ntwo\nthree"));
    EXPECT_EQ(pattern.MatchCount(), 3);
    ASSERT_TRUE(pattern.Create("^\\w+$", "one\ntwo", false, false));
    EXPECT_EQ(pattern.MatchCount(), 0);

    // The dot never crosses a line break.
    ASSERT_TRUE(pattern.Create("a.b", "a\nb a\rb axb"));
    // Only "axb" matches, since \r counts as a line break too.
    EXPECT_EQ(pattern.MatchCount(), 1);
    // \w is ASCII only: the Chinese characters are not word characters.
    ASSERT_TRUE(pattern.Create("\\w+", "ab中文cd"));
    ASSERT_EQ(pattern.MatchCount(), 2);
    EXPECT_EQ(pattern.MatchText(2), "cd");
}

TEST(PatternObject, MetaCharsetPattern) {
    PatternObject pattern;
    ASSERT_TRUE(pattern.Create("<meta.+?charset=[^\\w]?([-\\w]+)",
                               "<html><META http-equiv=x content=\"text/html; charset=\"UTF-8\">"));
    EXPECT_EQ(pattern.SubMatchText(1, 1), "UTF-8");
}

TEST(PatternObject, PositionsAreByteOffsetsAndFirstIndexCountsUnits) {
    PatternObject pattern;
    ASSERT_TRUE(pattern.Create("(b+)", "中文abb中b"));
    ASSERT_EQ(pattern.MatchCount(), 2);
    TextPos position = -1;
    EXPECT_EQ(pattern.MatchText(1, &position), "bb");
    EXPECT_EQ(position, 5);
    EXPECT_EQ(pattern.SubMatchText(2, 1, &position), "b");
    EXPECT_EQ(position, 9);
}

// $n inserts a group, $& the whole match, $$ one dollar sign; a reference to a missing group stays
// as literal text, and no argument deletes the matches.
TEST(PatternObject, ReplaceMatchesSyntax) {
    PatternObject pattern;
    ASSERT_TRUE(pattern.Create("(\\w)(\\d)", "a1 b2"));
    EXPECT_EQ(pattern.ReplaceMatches("$2$1"), "1a 2b");
    EXPECT_EQ(pattern.ReplaceMatches("[$&]$$"), "[a1]$ [b2]$");
    EXPECT_EQ(pattern.ReplaceMatches("$9"), "$9 $9");
    EXPECT_EQ(pattern.ReplaceMatches(), " ");
    ASSERT_TRUE(pattern.Create("x*", "ab"));
    // x* matches empty at every position, including the end, giving three insertions.
    EXPECT_EQ(pattern.ReplaceMatches("-"), "-a-b-");
}

TEST(PatternObject, EachObjectPairsApartmentInitialisation) {
    const int before = ComInitCount();
    {
        PatternObject first;
        EXPECT_EQ(ComInitCount(), before + 1);
        PatternObject second;
        first.Create("a", "a");
        PatternObject copy(first);
        EXPECT_EQ(ComInitCount(), before + 3);
        EXPECT_EQ(copy.MatchCount(), 1);  // the copy shares the matches
        // A new thread starts its own count from zero.
        std::thread([] {
            PatternObject elsewhere;
            EXPECT_EQ(ComInitCount(), 1);  // counted per thread
        }).join();
    }
    EXPECT_EQ(ComInitCount(), before);
}

TEST(PatternObject, DestroyReleasesAndUninitialisesOnce) {
    const int before = ComInitCount();
    PatternObject outer;  // keeps the count above zero, so an extra uninit would show
    {
        PatternObject pattern;
        ASSERT_TRUE(pattern.Create("(a)", "aa"));
        const PatternObject copy(pattern);
        // Destroy releases this object's count and clears its results, while the copy keeps its
        // own share of the matches.
        pattern.Destroy();
        EXPECT_EQ(ComInitCount(), before + 2);
        EXPECT_EQ(pattern.MatchCount(), 0);
        EXPECT_EQ(pattern.GetPattern(), "");
        EXPECT_EQ(pattern.ReplaceMatches("b"), "");
        EXPECT_EQ(copy.MatchCount(), 2);  // the copy keeps its share

        // A second Destroy releases nothing more.
        pattern.Destroy();
        pattern = copy;  // a destroyed object takes no new count from an assignment
        EXPECT_EQ(ComInitCount(), before + 2);
        EXPECT_EQ(pattern.SubMatchText(2, 1), "a");
    }
    // Only outer's count remains: copy released its own, and pattern had already released.
    EXPECT_EQ(ComInitCount(), before + 1);
}

// A region on which the lazy search pattern would backtrack for minutes costs bounded work
// (the test's time-out catches a hang), and the records before and after it are still found;
// a subject that merely never completes a record is searched to its end and holds no match.
TEST(PatternObject, HostileRegionsCostBoundedWorkAndKeepTheRecordsAround) {
    const std::string before = Record("MUSIC_1", "A", "B", "C");
    const std::string after = Record("MUSIC_2", "D", "E", "F");
    // Repeats the inner keys with no artist key ever following, the input on which lazy groups
    // would backtrack longest.
    std::string crafted = "rid':'";
    while (crafted.size() < 12 * 1024) crafted += "','songName':'','album':'','";
    std::string unfinished;
    while (unfinished.size() < 1024 * 1024) unfinished += "rid':'a','songName':'b','album':'c','";
    std::string fragments;
    while (fragments.size() < 1024 * 1024) fragments += "rid':'";

    PatternObject pattern;
    for (const std::string* region : {&crafted, &unfinished}) {
        // The newline ends the region, and since the dot never crosses a line break, no attempt
        // can stretch from the region into the following record.
        ASSERT_TRUE(pattern.Create(SearchPattern, before + *region + "\n" + after, false, false,
                                   true, true));
        ASSERT_EQ(pattern.MatchCount(), 2) << region->size();
        EXPECT_EQ(pattern.SubMatchText(1, 1), "MUSIC_1");
        EXPECT_EQ(pattern.SubMatchText(2, 1), "MUSIC_2");
    }
    EXPECT_TRUE(pattern.Create(SearchPattern, unfinished, false, false, true, true));
    EXPECT_EQ(pattern.MatchCount(), 0);
    EXPECT_TRUE(pattern.Create(SearchPattern, fragments, false, false, true, true));
    EXPECT_EQ(pattern.MatchCount(), 0);
}

TEST(PatternObject, LargeAndMalformedSubjects) {
    PatternObject pattern;
    // A 10 MiB subject, checked for size handling as well as for the lone lead byte at its end.
    std::string big(10 * 1024 * 1024, 'a');
    big += "b\xD6";  // a lead byte at the very end
    ASSERT_TRUE(pattern.Create("b(.*)", big));
    ASSERT_EQ(pattern.MatchCount(), 1);
    // The lone lead byte decoded to U+FFFD, which comes back in its four-byte form.
    EXPECT_EQ(pattern.SubMatchText(1, 1), "\x84\x31\xA4\x37");
    // An empty pattern on an empty subject is one empty match.
    EXPECT_TRUE(pattern.Create("", ""));
    EXPECT_EQ(pattern.MatchCount(), 1);
}

}  // namespace
}  // namespace quillet
