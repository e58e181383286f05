#pragma once

// A song's lyrics from the service's lyrics endpoint, and the LRC file that carries them
// beside the song.

#include <string_view>

#include "app/service_addresses.h"
#include "runtime/timed_lines.h"

namespace quillet {

/// The most lines kept of a reply; a song has a few hundred at most.
inline constexpr std::size_t MaxLyricLines = 5000;

/// The lines of a lyrics reply (UTF-8 JSON: data.lrclist[] of lineLyric and time, the start
/// in seconds as text), texts in GBK, sorted by start. A reply of any other form, or one
/// without lines, holds none; a line whose time cannot be read is left out. Control
/// characters in a line become blanks.
TimedLines ParseLyricsReply(std::string_view reply);

/// The lyrics as an LRC file: a "[mm:ss.xx]text" line for each (minutes past 99 take more
/// digits), UTF-8, each line ending in "\n".
Utf8Bytes LrcText(const TimedLines& lyrics);

struct LyricsAnswer {
    TimedLines lines{};    ///< none when the service has none, or was not reached
    bool reached = false;  ///< the service answered the request whole, with status 200
};

/// The lyrics of the song with this rid, asked of the service through the hosts' proxy, with
/// the downloads' time-outs, under the calling thread's stop. Lyrics never make anything
/// fail: a reply that is not understood holds none.
LyricsAnswer FetchLyrics(const ServiceHosts& hosts, std::string_view rid);

/// Where a song's lyrics file goes: beside it, its ".mp3" (in any case) replaced by ".lrc",
/// or ".lrc" added to a name without it.
Text LyricsFilePath(std::string_view songPath);

}  // namespace quillet
