#pragma once

// Where a song is saved inside the download folder.

#include "text/text_types.h"

namespace quillet {

/// The longest file name the file systems take, in the bytes of its UTF-8 form.
inline constexpr std::size_t MaxFileNameBytes = 255;

/// What a song file can be named after: a row's cells (GBK) and its place in the list.
struct SongFileFields {
    Text artist{};
    Text songName{};
    Text album{};
    Text rid{};
    int row = 0;  ///< the row's index in the list, from 0
};

/// A name part as it goes into a file name: control characters (C0, DEL, C1), "/" and NUL
/// become blanks, then whole characters are dropped from the end until its UTF-8 form fits a
/// file name.
Text FileNamePart(std::string_view name);

/// `stem` + `suffix`, losing whole characters from the end of `stem` until its UTF-8 form
/// fits a file name; `suffix` stays.
Text FittedFileName(std::string_view stem, std::string_view suffix = {});

/// folder + "/" + name, without a second "/" after a folder that ends in one.
Text PathInFolder(std::string_view folder, std::string_view name);

/// folder + "/" + artist + " - " + song name + ".mp3" (no second "/" after a folder that ends
/// in one, such as the desktop folder). Control characters (C0, DEL, C1), "/" and NUL in
/// the names become blanks. A name longer than a file name may be (255 bytes in UTF-8) loses
/// whole characters from the end of the song name, the artist's only when that is not
/// enough; " - " and ".mp3" stay.
Text SongFilePath(std::string_view folder, std::string_view artist, std::string_view songName);

/// folder + "/" + rid + ".mp3", the name a download is written under before its rename. Every
/// "/" and NUL of the rid becomes "_", so whatever the service sends, the file stays in the
/// folder; control characters become blanks.
Text TemporaryFilePath(std::string_view folder, std::string_view rid);

}  // namespace quillet
