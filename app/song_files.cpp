#include "app/song_files.h"

#include <cstdint>
#include <vector>

#include "text/code_pages.h"
#include "text/gbk_characters.h"

namespace quillet {
namespace {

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
        } else if (IsControlCharacter(character)) {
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
