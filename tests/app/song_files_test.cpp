#include "app/song_files.h"

#include <gtest/gtest.h>

#include "app/player_page.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

TEST(SongFiles, Paths) {
    EXPECT_EQ(SongFilePath("/home/u/Music", "歌手", "歌名"), "/home/u/Music/歌手 - 歌名.mp3");
    EXPECT_EQ(SongFilePath("/home/u/Desktop/", "a", "b"), "/home/u/Desktop/a - b.mp3");
    EXPECT_EQ(SongFilePath("/", "a", "b"), "/a - b.mp3");
    EXPECT_EQ(TemporaryFilePath("/music", "MUSIC_1"), "/music/MUSIC_1.mp3");
}

TEST(SongFiles, TemporaryFileStaysInTheFolder) {
    for (const char* rid : {"../../etc/passwd", "/abs", "..", "a/../../b", "\x80/../x"}) {
        const Text path = TemporaryFilePath("/music", rid);
        EXPECT_EQ(path.rfind('/'), std::string("/music").size()) << path;
    }
}

// The cleaning of names steps over double-byte characters, so a "/" or NUL behind the single
// byte 0x80 can reach the path; the name part must still hold neither.
TEST(SongFiles, NamePartNeverHoldsSlashOrNul) {
    const std::string nul("a\0b", 3);
    const Text song = SongFilePath("/music", "\x80/..", "x\x80/" + nul);
    EXPECT_EQ(song, "/music/\x80 .. - x\x80 a b.mp3");
    const Text temporary = TemporaryFilePath("/music", "\x80/" + nul);
    EXPECT_EQ(temporary, "/music/\x80_a_b.mp3");
}

// Control characters of the service's names never reach a file name: C0, DEL and C1 (the
// latter as GB18030 four-byte sequences) become blanks, as do the ones in a rid.
TEST(SongFiles, ControlCharactersBecomeBlanks) {
    struct Case {
        const char* name;
        std::string songName;
        std::string fileName;
    };
    const Case cases[] = {
        {"escape sequences",
         "a\x1b[2J\x1b]0;t\x07"
         "b",
         "a [2J ]0;t b"},
        {"tab and line ends", "a\tb\r\nc", "a b  c"},
        {"delete", "a\x7f", "a "},
        {"first and last C1", "\x81\x30\x81\x30x\x81\x30\x84\x31", " x "},
        {"no-break space is no C1", "\x81\x30\x84\x32", "\x81\x30\x84\x32"},
        {"double-byte characters stay", "歌\x1f名", "歌 名"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SongFilePath("/m", "x\x01", c.songName), "/m/x  - " + c.fileName + ".mp3");
    }
    EXPECT_EQ(TemporaryFilePath("/m",
                                "MUSIC_\x1b"
                                "1\x7f"),
              "/m/MUSIC_ 1 .mp3");
}

// A name whose UTF-8 form would pass the 255 bytes of a file name loses whole characters from
// the end of the song name (the artist's only when that is not enough); " - " and ".mp3" stay.
TEST(SongFiles, LongNamesAreShortenedToFit) {
    auto repeat = [](const std::string& piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += piece;
        return text;
    };
    auto fileName = [](const Text& path) { return path.substr(std::string("/m/").size()); };
    auto utf8Bytes = [&](const Text& path) { return GbkToUtf8(fileName(path)).size(); };

    // Exactly 255 bytes: kept whole. "歌" is three bytes in UTF-8.
    const Text exact = SongFilePath("/m", "ab", repeat("歌", 82));
    EXPECT_EQ(utf8Bytes(exact), 255u);
    EXPECT_EQ(fileName(exact), "ab - " + repeat("歌", 82) + ".mp3");

    struct Case {
        const char* name;
        std::string artist;
        std::string songName;
        std::string fileName;
    };
    const Case cases[] = {
        {"one byte over", "abc", repeat("歌", 82), "abc - " + repeat("歌", 81) + ".mp3"},
        {"mixed widths", "a", repeat("x歌", 70), "a - " + repeat("x歌", 61) + "x.mp3"},
        {"artist alone too long", repeat("歌", 90), "xyz", repeat("歌", 82) + " - xy.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text path = SongFilePath("/m", c.artist, c.songName);
        EXPECT_EQ(fileName(path), c.fileName);
        EXPECT_LE(utf8Bytes(path), 255u);
    }

    // A four-byte GB18030 sequence (U+20000) is one character: never cut inside, and as
    // many kept as fit.
    const std::string wide = "\x95\x32\x82\x36";
    const Text name = fileName(SongFilePath("/m", "a", repeat(wide, 90)));
    ASSERT_EQ(name.substr(0, 4), "a - ");
    const std::string kept = name.substr(4, name.size() - 8);
    EXPECT_EQ(kept, repeat(wide, static_cast<int>(kept.size() / 4)));
    EXPECT_LE(GbkToUtf8(name).size(), 255u);
    EXPECT_GT(GbkToUtf8("a - " + kept + wide + ".mp3").size(), 255u);
}

TEST(PlayerPage, WritesTheThreePieces) {
    EXPECT_EQ(PlayerPage("http://h/resource/a.mp3"),
              "<embed src=\"http://h/resource/a.mp3\" width=\"340\" height=\"86\"  "
              "allowNetworking=\"all\"></embed>");
    // A quote in the address cannot end the attribute and add markup.
    EXPECT_EQ(PlayerPage("x.mp3\" onload=\"y"),
              "<embed src=\"x.mp3&quot; onload=&quot;y\" width=\"340\" height=\"86\"  "
              "allowNetworking=\"all\"></embed>");
    // The address need not be GBK: a quote right behind a high byte is escaped as well.
    EXPECT_EQ(PlayerPage("/resource/\xB0\"><iframe>.mp3"),
              "<embed src=\"/resource/\xB0&quot;><iframe>.mp3\" width=\"340\" height=\"86\"  "
              "allowNetworking=\"all\"></embed>");
}

}  // namespace
}  // namespace quillet
