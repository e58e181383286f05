#include "catalogue.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

namespace standin {

namespace {

std::string LongName() {
    // Adds the same character 100 times; at 3 UTF-8 bytes each, the name is 300 bytes long.
    std::string name;
    for (int i = 0; i < 100; ++i) name += "长";
    return name;
}

}  // namespace

std::vector<Song> MakeCatalogue(int extra) {
    std::vector<Song> songs = {
        {"MUSIC_1001",
         "让我们一起微笑吧",
         "微笑乐队",
         "微笑专辑",
         true,
         {{"0.00", "让我们一起微笑吧 - 微笑乐队"},
          {"2.50", "清晨的风吹过窗台"},
          {"5.00", "你说\"早安\"\\我说晚安"},
          {"7.25", "一起微笑吧"},
          {"61.5", "再见"}}},
        {"MUSIC_1002",
         "夏日晴天",
         "林一",
         "四季",
         true,
         {{"0.5", "夏日晴天"}, {"3", "第二行\n换行"}}},
        {"MUSIC_1003", "A/B: C?", "甲&乙", "a/b?"},
        {"MUSIC_1004", "乗亅之歌", "昞", "豛"},  // GBK trail bytes 0x5C and 0x7C
        {"MUSIC_1005", "无图之歌", "无名氏", "未知", false},
        {"MUSIC_1006", "微笑的海", "微笑乐队", "海边"},
        {"MUSIC_1007", "Song \"Quoted\" <One>", "Pipe|Star*", "Album"},
        {"MUSIC_1008", LongName(), "长名歌手", "长篇"},  // a file name over 255 bytes
        // Names GBK cannot hold: Hangul, Latin with diaeresis, half-width kana and an emoji.
        {"MUSIC_1009",
         "사랑해",
         "아이유",
         "꽃갈피",
         true,
         {{"1.00", "사랑해요"}, {"4.20", "안녕"}}},
        {"MUSIC_1010", "봄날", "방탄소년단", "You Never Walk Alone"},
        {"MUSIC_1011", "Jóga", "Björk", "Homogenic"},
        {"MUSIC_1012", "ｺｺﾛ 🎵", "初音ミク", "ボカロ", true, {{"0", "ｺｺﾛ 🎵 ラララ"}}},
    };
    // Generated rids start at MUSIC_20001, so they never clash with the fixed songs. An extra of
    // zero or less adds no songs.
    for (int i = 1; i <= extra; ++i) {
        const std::string n = std::to_string(i);
        songs.push_back({"MUSIC_" + std::to_string(20000 + i), "歌曲" + n, "歌手" + n, "专辑" + n});
    }
    return songs;
}

namespace {

// An ID3v2.3 tag with one private frame that holds the rid.
std::string RidTag(const std::string& rid) {
    // The owner string is stored with its terminating zero, which separates it from the rid in the
    // frame body.
    const std::string owner = std::string("quillet-standin") + '\0';
    const std::size_t frameBody = owner.size() + rid.size();
    std::string tag = "ID3\x03";
    tag += '\0';  // revision
    tag += '\0';  // flags
    // The tag size counts everything after the 10-byte tag header. For example, with rid
    // "MUSIC_1001", the 16-byte owner plus the 10-byte rid make a frameBody of 26, a tagBody of
    // 36, and a 46-byte tag.
    const std::size_t tagBody = 10 + frameBody;
    // The tag size is written seven bits per byte with the top bit clear. The frame size on the
    // next line uses full 8-bit bytes.
    for (const int shift : {21, 14, 7, 0}) tag += static_cast<char>((tagBody >> shift) & 0x7F);
    tag += "PRIV";
    for (const int shift : {24, 16, 8, 0}) tag += static_cast<char>((frameBody >> shift) & 0xFF);
    tag += std::string(2, '\0');  // frame flags
    return tag + owner + rid;
}

}  // namespace

// Builds the whole tag again only to measure it, so the result always matches the prefix that
// SongBytes writes.
std::size_t SongTagBytes(const std::string& rid) {
    return RidTag(rid).size();
}

std::string SongBytes(const std::string& rid, std::size_t size) {
    // The tag, then MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, mono) whose side
    // information is zero: a player decodes them as silence at real time, while the bytes
    // behind the side information still differ from song to song.
    constexpr std::size_t FrameBytes = 417;
    constexpr std::size_t HeaderAndSideInfo = 4 + 17;
    std::string bytes = RidTag(rid);
    bytes.reserve(size);
    unsigned state = 2166136261u;
    // Hashes the rid into the generator's starting state, so the filler is the same on every
    // request for a song but differs between rids.
    for (const char c : rid) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    for (std::size_t at = 0; bytes.size() < size; ++at) {
        // `at` counts from the end of the tag, so frames line up after it. Within each 417-byte
        // frame, offsets 0–3 are the header, 4–20 are zero, and 21–416 are generated bytes.
        const std::size_t inFrame = at % FrameBytes;
        if (inFrame < 4) {
            bytes.push_back("\xFF\xFB\x90\xC0"[inFrame]);
        } else if (inFrame < HeaderAndSideInfo) {
            bytes.push_back('\0');
        } else {
            state = state * 1103515245u + 12345u;
            bytes.push_back(static_cast<char>(state >> 24));
        }
    }
    // Cuts a partly written frame down to `size`. When `size` is smaller than the tag, the loop
    // never runs and the tag itself is cut short.
    bytes.resize(size);
    return bytes;
}

std::string PictureJpeg(unsigned seed) {
    constexpr int Side = 120;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = Side;
    info.image_height = Side;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::string row(Side * 3, '\0');
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < Side; ++x) {
            // Red varies across each row, green varies down the rows, and blue stays fixed for a
            // given seed.
            row[x * 3] = static_cast<char>((seed * 67 + x) & 0xFF);
            row[x * 3 + 1] = static_cast<char>((seed * 131 + info.next_scanline) & 0xFF);
            row[x * 3 + 2] = static_cast<char>(seed * 29 & 0xFF);
        }
        JSAMPROW rows[] = {reinterpret_cast<JSAMPROW>(row.data())};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(buffer), length);
    // The memory destination allocated the output buffer, so it is freed only after the bytes have
    // been copied.
    std::free(buffer);
    return jpeg;
}

}  // namespace standin
