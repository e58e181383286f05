// --output templates: fields, cleaning, folders, lengths and the mistakes that are refused.
// Narrow literals are GBK (the program's texts); templates are given as UTF-8, as typed.

#include "app/cli/output_template.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"

namespace quillet::cli {
namespace {

std::string U(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

std::size_t Utf8Size(const Text& gbk) {
    return GbkToUtf8(gbk).size();
}

const SongFileFields Song{
    .artist = "歌手", .songName = "歌名", .album = "专辑", .rid = "MUSIC_1", .row = 2};

Text Expanded(const std::string& utf8Template, const SongFileFields& song = Song,
              std::string_view quality = StandardQualityWord) {
    OutputTemplate output;
    const std::optional<std::string> problem = OutputTemplate::Parse(utf8Template, output);
    EXPECT_EQ(problem, std::nullopt) << utf8Template;
    return output.Expand(song, quality);
}

TEST(CliOutputTemplate, FieldsLiteralsAndFolders) {
    struct Case {
        const char* name;
        std::string output;
        std::string quality;
        Text path;
    };
    const Case cases[] = {
        {"as the default names it", "{artist} - {title}", "standard", "歌手 - 歌名.mp3"},
        {"folders", "{artist}/{album}/{title}.mp3", "standard", "歌手/专辑/歌名.mp3"},
        {"row from 1, rid and quality", "{row}. {title} [{quality}] {rid}", "high",
         "3. 歌名 [high] MUSIC_1.mp3"},
        {"literal braces", "{{{title}}} }}{{", "standard", "{歌名} }{.mp3"},
        {"literal text converted from UTF-8", U(u8"音乐/{artist}：{title}"), "standard",
         "音乐/歌手：歌名.mp3"},
        {".mp3 only where missing", "{title}.mp3/{rid}.mp3.ogg", "standard",
         "歌名.mp3/MUSIC_1.mp3.ogg.mp3"},
        {"control characters of the template become blanks", "a\tb\x1b/{title}", "standard",
         "a b /歌名.mp3"},
        {"a field twice", "{title}/{title}", "standard", "歌名/歌名.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expanded(c.output, Song, c.quality), c.path);
    }
}

// The service's names are cleaned as in the default file name, and cannot leave the folder:
// no "/" of theirs makes a folder, and a folder they make empty, "." or ".." becomes "_".
TEST(CliOutputTemplate, FieldsAreCleanedAndStayInTheirComponent) {
    struct Case {
        const char* name;
        SongFileFields song;
        std::string output;
        Text path;
    };
    const Case cases[] = {
        {"slashes and NUL",
         {.artist = "../..", .songName = std::string("a/b\0c", 5)},
         "{artist}/{title}",
         ".. ../a b c.mp3"},
        {"control characters",
         {.artist = "x\x1b[2J\x7f", .songName = "\x81\x30\x81\x30y"},
         "{artist}/{title}",
         "x [2J / y.mp3"},
        {"dot folders",
         {.artist = "..", .songName = "t", .album = "."},
         "{artist}/{album}/.{album}/{title}",
         "_/_/_/t.mp3"},
        {"empty folder and name", {.artist = "", .songName = ""}, "{artist}/{title}", "_/_.mp3"},
        {"empty name before .mp3", {.songName = ""}, "x/{title}.mp3", "x/_.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expanded(c.output, c.song), c.path);
    }
}

// Every component fits a file name (255 bytes of UTF-8), cut by whole characters; the file
// name keeps its ".mp3".
TEST(CliOutputTemplate, ComponentsFitAFileName) {
    const SongFileFields longArtist{.artist = Repeat("歌", 100), .songName = "歌名"};
    // Folder: the field alone is cut to 85 characters of three bytes. File name: the same 85
    // characters and " - 歌名" are cut to the 83 characters that fit 251 bytes, then ".mp3".
    EXPECT_EQ(Expanded("{artist}/{artist} - {title}", longArtist),
              Repeat("歌", 85) + "/" + Repeat("歌", 83) + ".mp3");

    const Text literal = Expanded(Repeat("x", 300) + "/" + Repeat("y", 300));
    EXPECT_EQ(literal, Repeat("x", 255) + "/" + Repeat("y", 251) + ".mp3");

    // A four-byte GB18030 character (U+20000, four bytes in UTF-8 too) is never cut inside.
    const std::string wide = "\x95\x32\x82\x36";
    const Text name = Expanded("{title}", {.songName = Repeat(wide, 70)});
    EXPECT_EQ(name, Repeat(wide, 62) + ".mp3");
    EXPECT_LE(Utf8Size(name), 255u);
}

TEST(CliOutputTemplate, RefusesWhatCannotNameAFileInTheFolder) {
    struct Case {
        std::string output;
        std::string problem;  // a part of the message
    };
    const Case cases[] = {
        {"", "needs a template"},
        {"/music/{title}", "may not start with \"/\""},
        {"../{title}", "\"..\""},
        {"a/../{title}", "\"..\""},
        {"a/..", "\"..\""},
        {"./{title}", "\"..\""},
        {"a//{title}", "empty folder name"},
        {"{artist}/", "empty folder name"},
        {"{song}",
         "unknown field {song}; the fields are {artist} {title} {album} {rid} {row} "
         "{quality}"},
        {"{Artist}", "unknown field {Artist}"},
        {"{}", "unknown field {}"},
        {"{artist", "\"{\" without its \"}\""},
        {"{art{title}", "\"{\" without its \"}\""},
        {"{title}{", "\"{\" without its \"}\""},
        {"title}", "\"}\" without its \"{\""},
        {"{title}}", "\"}\" without its \"{\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        OutputTemplate output;
        const std::optional<std::string> problem = OutputTemplate::Parse(c.output, output);
        ASSERT_NE(problem, std::nullopt);
        EXPECT_EQ(problem->rfind("--output ", 0), 0u) << *problem;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
    // Dots inside a name are no folder of their own.
    EXPECT_EQ(Expanded("..a/b../.../{title}"), "..a/b../.../歌名.mp3");
}

}  // namespace
}  // namespace quillet::cli
