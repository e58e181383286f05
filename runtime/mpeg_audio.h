#pragma once

// Telling an MP3 file from other bytes a server may send with a success status (an HTML
// error page, gzip bytes, nothing at all) by how it starts.

#include <string_view>

namespace quillet {

/// True when the bytes start as MPEG audio: ID3v2 tags or none, then a valid MPEG audio
/// frame header, and a second one of the same stream where the first frame's length puts
/// it. Zero bytes between the tag and the first frame (padding) are skipped.
bool StartsAsMpegAudio(std::string_view bytes);

/// The same for the open file `fd`, read from its start without moving its offset.
bool FileStartsAsMpegAudio(int fd);

}  // namespace quillet
