#include "app/song_files.h"

#include <cstdint>
#include <vector>

#include "text/code_pages.h"

namespace quillet {
namespace {

unsigned char Byte(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// The bytes of the character at `i`: one, two, or four for a four-byte GB18030 sequence
// (lead, 0x30-0x39, lead, 0x30-0x39). A lead byte without a valid trail stands alone, so a
// "/" or NUL behind it is still seen (the euro sign 0x80 is a single byte).
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const unsigned char lead = Byte(text, i);
    if (lead < 0x81 || lead == 0xFF || i + 1 >= text.size()) return 1;
    const unsigned char second = Byte(text, i + 1);
    if (second >= 0x30 && second <= 0x39) {
        const bool four = i + 3 < text.size() && Byte(text, i + 2) >= 0x81 &&
                          Byte(text, i + 2) != 0xFF && Byte(text, i + 3) >= 0x30 &&
                          Byte(text, i + 3) <= 0x39;
        return four ? 4 : 1;
    }
    return second >= 0x40 && second != 0x7F && second != 0xFF ? 2 : 1;
}

// C1 control characters (U+0080 to U+009F) as GB18030 four-byte sequences: 81 30 81 30 to
// 81 30 84 31.
bool IsC1Control(std::string_view character) {
    if (character.size() != 4 || Byte(character, 0) != 0x81 || Byte(character, 1) != 0x30) {
        return false;
    }
    const int index = (Byte(character, 2) - 0x81) * 10 + (Byte(character, 3) - 0x30);
    return index >= 0 && index < 32;
}

// The name's characters, each as it goes into the file name: "/" and NUL become
// `replacement`, other control characters (C0, DEL, C1) blanks, as the cleaning makes blanks
// of the characters file names cannot hold.
std::vector<Text> FileNameCharacters(std::string_view name, char replacement) {
    std::vector<Text> characters;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = CharacterLength(name, i);
        Text character(name.substr(i, length));
        i += length;
        if (character == "/" || character.front() == '\0') {
            character = Text(1, replacement);
        } else if ((length == 1 && (Byte(character, 0) < 0x20 || Byte(character, 0) == 0x7F)) ||
                   IsC1Control(character)) {
            character = " ";
        }
        characters.push_back(std::move(character));
    }
    return characters;
}

std::size_t Utf8Length(std::string_view gbk) {
    return GbkToUtf8(gbk).size();
}

Text Joined(const std::vector<Text>& characters, std::size_t count = SIZE_MAX) {
    Text text;
    for (std::size_t i = 0; i < count && i < characters.size(); ++i) text += characters[i];
    return text;
}

// The longest beginning of `part`, whole characters, that `fits` accepts (none at worst).
template <class Fits>
Text ShortenedPart(const std::vector<Text>& part, Fits fits) {
    std::size_t low = 0, high = part.size();
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(Joined(part, middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return Joined(part, low);
}

// "artist - song name.mp3", shortened to fit a file name: the song name gives way first,
// the artist only when it alone is too long.
Text SongFileName(std::string_view artist, std::string_view songName) {
    const std::vector<Text> artistPart = FileNameCharacters(artist, ' ');
    const std::vector<Text> songPart = FileNameCharacters(songName, ' ');
    const auto fits = [](const Text& name) { return Utf8Length(name) <= MaxFileNameBytes; };
    const Text whole = Joined(artistPart) + " - " + Joined(songPart) + ".mp3";
    if (fits(whole)) return whole;
    const Text artistKept =
        ShortenedPart(artistPart, [&](const Text& a) { return fits(a + " - " + ".mp3"); });
    const Text songKept = ShortenedPart(
        songPart, [&](const Text& s) { return fits(artistKept + " - " + s + ".mp3"); });
    return artistKept + " - " + songKept + ".mp3";
}

}  // namespace

Text FileNamePart(std::string_view name) {
    return FittedFileName(Joined(FileNameCharacters(name, ' ')));
}

Text FittedFileName(std::string_view stem, std::string_view suffix) {
    const Text whole = Text(stem) + Text(suffix);
    if (Utf8Length(whole) <= MaxFileNameBytes) return whole;
    std::vector<Text> characters;
    for (std::size_t i = 0; i < stem.size();) {
        const std::size_t length = CharacterLength(stem, i);
        characters.emplace_back(stem.substr(i, length));
        i += length;
    }
    return ShortenedPart(characters,
                         [&](const Text& kept) {
                             return Utf8Length(kept + Text(suffix)) <= MaxFileNameBytes;
                         }) +
           Text(suffix);
}

Text PathInFolder(std::string_view folder, std::string_view name) {
    Text path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    return path + Text(name);
}

Text SongFilePath(std::string_view folder, std::string_view artist, std::string_view songName) {
    return PathInFolder(folder, SongFileName(artist, songName));
}

Text TemporaryFilePath(std::string_view folder, std::string_view rid) {
    return PathInFolder(folder, Joined(FileNameCharacters(rid, '_')) + ".mp3");
}

}  // namespace quillet
