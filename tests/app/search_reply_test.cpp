/*
 * Checks how ReadSearchReply turns the search service's reply text into SongRecord entries.
 * Replies are built from Record strings, sometimes wrapped in the script prefix the service sends
 * and sometimes just joined together. The tests compare the cleaned name fields, the rids kept as
 * given and the patternWorked flag. The UTF-8 cases first pass the reply through
 * SearchReplyText(Utf8Bytes(...)) and read the GBK fields back with GbkToUtf8, so a name survives
 * only if both conversions keep it.
 */
#include "app/search_reply.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"

namespace quillet {
namespace {

// Builds one record in the single-quoted form the reader matches; albumid and artistid are
// constant because no test here looks at them.
std::string Record(const std::string& rid, const std::string& song, const std::string& album,
                   const std::string& artist) {
    return "{'rid':'" + rid + "','songName':'" + song + "','album':'" + album +
           "','albumid':'1','artist':'" + artist + "','artistid':'2'}";
}

// The UTF-8 bytes of a UTF-8 literal as a plain string.
std::string U(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// Collects the rids in list order, so one comparison shows both which records survived and that
// their order held.
std::vector<Text> Rids(const SearchReply& reply) {
    std::vector<Text> rids;
    for (const SongRecord& record : reply.records) rids.push_back(record.rid);
    return rids;
}

TEST(SearchReply, ReadsRecordsInOrderAndCleansThem) {
    // The cleaning differs by field: '/' and ':' become spaces in a song name but '/' stays in an
    // album, and '&' turns into '、' in an artist while a song name keeps it.
    const std::string reply = "try {var jsondata={'abslist':[" +
                              Record("MUSIC_1", "A/B: C?", "a/b?", "A&B") + "," +
                              Record("MUSIC_2", "A&B", "专辑", "x\"<y>|z*") + "," +
                              Record("MUSIC_3", "乗亅\\|", "", "昞") + "]}}";
    const SearchReply result = ReadSearchReply(reply);
    ASSERT_TRUE(result.patternWorked);
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(result.records[0].songName, "A B  C ");
    EXPECT_EQ(result.records[0].album, "a/b ");
    EXPECT_EQ(result.records[0].artist, "A、B");
    EXPECT_EQ(result.records[1].songName, "A&B");
    // Each of the five characters " < > | * becomes one space, so three letters give eight bytes:
    // x, two spaces, y, two spaces, z, one space.
    EXPECT_EQ(result.records[1].artist, "x  y  z ");
    // Characters whose second GBK byte is a backslash or a bar stay whole.
    EXPECT_EQ(result.records[2].songName, "乗亅  ");
    EXPECT_EQ(result.records[2].artist, "昞");
    EXPECT_EQ(result.records[2].rid, "MUSIC_3");
}

TEST(SearchReply, NoMatchAndEmptyReplies) {
    // An empty reply, a reply with an empty list and a page that is no reply at all all give no
    // records while patternWorked stays true, so that flag does not tell them apart.
    for (const char* reply : {"", "try {var jsondata={'TOTAL':'0','abslist':[]}}", "<html>"}) {
        const SearchReply result = ReadSearchReply(reply);
        EXPECT_TRUE(result.patternWorked);
        EXPECT_TRUE(result.records.empty());
    }
}

TEST(SearchReply, RidIsTakenAsMatched) {
    // The rid is kept exactly as matched, spaces, dots, slashes and '?' included, although '/' and
    // '?' in a song name would be replaced.
    const SearchReply result = ReadSearchReply(Record(" ../x?/", "s", "a", "b"));
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].rid, " ../x?/");
}

// Names GBK cannot hold reach the list whole, and the cleaning leaves their four-byte
// sequences alone while it replaces what it replaces around them.
TEST(SearchReply, NamesOutsideGbkKeepTheirCharacters) {
    // The three records are joined without commas or the service's prefix and all three still come
    // back, so records are found one by one and need no surrounding array.
    const std::string reply = Record("MUSIC_1", U(u8"사랑해?"), U(u8"꽃갈피"), U(u8"아이유")) +
                              Record("MUSIC_2", U(u8"Jóga"), U(u8"Homogenic?"), U(u8"Björk&ｺｺﾛ")) +
                              Record("MUSIC_3", U(u8"🎵/ミクの歌"), U(u8"ボカロ"), U(u8"初音ミク"));
    const SearchReply result = ReadSearchReply(SearchReplyText(Utf8Bytes(reply)));
    ASSERT_EQ(result.records.size(), 3u);
    const auto utf8 = [](const Text& gbk) { return GbkToUtf8(gbk).str(); };
    EXPECT_EQ(utf8(result.records[0].songName), U(u8"사랑해 "));
    EXPECT_EQ(utf8(result.records[0].artist), U(u8"아이유"));
    EXPECT_EQ(utf8(result.records[0].album), U(u8"꽃갈피"));
    EXPECT_EQ(utf8(result.records[1].songName), U(u8"Jóga"));
    // The '&' between the two names still becomes '、' while the letters on both sides come through
    // unchanged.
    EXPECT_EQ(utf8(result.records[1].artist), U(u8"Björk、ｺｺﾛ"));
    EXPECT_EQ(utf8(result.records[1].album), U(u8"Homogenic "));
    EXPECT_EQ(utf8(result.records[2].songName), U(u8"🎵 ミクの歌"));
    EXPECT_EQ(utf8(result.records[2].artist), U(u8"初音ミク"));
}

// A zero byte costs the record that holds it, whichever field it stands in, and nothing else.
TEST(SearchReply, NulCostsAtMostTheRecordHoldingIt) {
    const std::string nul(1, '\0');
    struct Row {
        const char* name;
        std::string reply;
        std::vector<Text> rids;
    };
    const std::string first = Record("MUSIC_1", "one", "a", "x");
    const std::string third = Record("MUSIC_3", "three", "c", "z");
    // Each row pairs a reply with the rids that should survive; in the last row MUSIC_4 is lost
    // along with MUSIC_2, and the records on either side of a lost one stay.
    const Row rows[] = {
        {"in a song name",
         first + Record("MUSIC_2", "t" + nul + "wo", "b", "y") + third,
         {"MUSIC_1", "MUSIC_3"}},
        {"in a rid",
         first + Record("MUSIC" + nul + "_2", "two", "b", "y") + third,
         {"MUSIC_1", "MUSIC_3"}},
        {"in an artist",
         first + Record("MUSIC_2", "two", "b", "y" + nul) + third,
         {"MUSIC_1", "MUSIC_3"}},
        {"in the first record", Record("MUSIC_1", "one", nul, "x") + third, {"MUSIC_3"}},
        {"between records", first + nul + third, {"MUSIC_1", "MUSIC_3"}},
        {"in two records",
         first + Record("MUSIC_2", nul, "b", "y") + Record("MUSIC_4", "four", nul, "w") + third,
         {"MUSIC_1", "MUSIC_3"}},
    };
    for (const Row& row : rows) {
        // The row name in the failure message tells which placement of the zero byte broke.
        EXPECT_EQ(Rids(ReadSearchReply(SearchReplyText(Utf8Bytes(row.reply)))), row.rids)
            << row.name;
    }
}

}  // namespace
}  // namespace quillet
