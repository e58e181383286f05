#pragma once

// The stand-in service's songs. Texts are UTF-8, as the real service answers.

#include <string>
#include <vector>

namespace standin {

/// A line of a song's lyrics: its start in seconds as the service writes it ("12.34"), and
/// its text.
struct LyricLine {
    std::string time;
    std::string text;
};

struct Song {
    std::string rid;
    std::string name;
    std::string artist;
    std::string album;
    bool hasPicture = true;
    std::vector<LyricLine> lyrics{};  ///< none: the service has no lyrics for the song
};

/// A dozen hand-picked songs, some with lyrics (names with characters the list cleans, a name whose
/// GBK form holds a backslash byte, a song without a picture, a name too long for a file name,
/// names GBK cannot hold), then `extra` generated ones named "歌曲<n>" by "歌手<n>".
std::vector<Song> MakeCatalogue(int extra);

/// The bytes served for a song: an ID3v2 tag that holds the rid, then silent MP3 frames whose
/// padding depends on the rid, exactly `size` bytes long.
std::string SongBytes(const std::string& rid, std::size_t size);
/// The length of the ID3v2 tag the song bytes of `rid` start with.
std::size_t SongTagBytes(const std::string& rid);

/// A 120 x 120 JPEG in a colour that depends on the seed.
std::string PictureJpeg(unsigned seed);

}  // namespace standin
