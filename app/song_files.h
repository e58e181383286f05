#pragma once

// Where a song is saved inside the download folder.

#include "text/text_types.h"

namespace quillet {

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
