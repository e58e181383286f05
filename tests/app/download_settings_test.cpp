/*
 * Tests that the [download] section's tags and lyrics keys turn their feature off only when the
 * value is exactly 0. Each case writes a settings file into a temporary folder and reads it back.
 */
#include "app/download_settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

// The section name's case and the blanks around the value are ignored. "00", "no" and an empty
// value still leave tags on, as do the same key in another section and a missing file.
TEST(DownloadSettings, TagsAreOffOnlyForZero) {
    const std::pair<const char*, bool> cases[] = {
        {"[download]\r\ntags=0\r\n", false},
        {"[Download]\ntags = 0 \n", false},  // case and blanks carry no meaning
        {"[download]\ntags=1\n", true},
        {"[download]\ntags=no\n", true},
        {"[download]\ntags=\n", true},
        {"[download]\ntags=00\n", true},
        {"[a]\na=/music\n", true},
        {"[service]\ntags=0\n", true},  // another section's key
    };
    testing_support::TempDir dir;
    const std::string path = dir.File("yyst.ini");
    for (const auto& [content, enabled] : cases) {
        testing_support::WriteFileBytes(path, content);
        EXPECT_EQ(SongTagsEnabled(path), enabled) << content;
    }
    EXPECT_TRUE(SongTagsEnabled(dir.File("missing.ini")));
}

// Each key is read on its own: lyrics=0 leaves tags on, and tags=0 does not turn lyrics off.
TEST(DownloadSettings, LyricsAreOffOnlyForZeroAndApartFromTags) {
    testing_support::TempDir dir;
    const std::string path = dir.File("yyst.ini");
    testing_support::WriteFileBytes(path, "[download]\r\nlyrics=0\r\n");
    EXPECT_FALSE(LyricsEnabled(path));
    EXPECT_TRUE(SongTagsEnabled(path));
    testing_support::WriteFileBytes(path, "[download]\r\ntags=0\r\nlyrics=1\r\n");
    EXPECT_TRUE(LyricsEnabled(path));
    EXPECT_TRUE(LyricsEnabled(dir.File("missing.ini")));
}

}  // namespace
}  // namespace quillet
