#pragma once

// Title, artist, album, a cover picture and lyrics written into a finished MP3 file as an
// ID3v2.3 tag with UTF-16 text, for files that carry no ID3v2 or APE tag of their own; the
// lyrics alone join an ID3v2 tag the file has that holds none.

#include <cstddef>
#include <string_view>

#include "runtime/timed_lines.h"
#include "text/text_types.h"

namespace quillet {

/// What goes into the tag: GBK texts, written as UTF-16 text frames; an empty one is left out.
struct SongTags {
    Text title;
    Text artist;
    Text album;
    /// Written twice: as unsynchronised lyrics (USLT, the lines) and as synchronised ones
    /// (SYLT, each line with its start in milliseconds). None: left out.
    TimedLines lyrics{};
};

/// Cover pictures larger than this are left out of the tag.
inline constexpr std::size_t MaxCoverBytes = 1024 * 1024;

/// True when `bytes` can be the cover: a PNG or JPEG picture that decodes, at most
/// MaxCoverBytes long.
bool IsUsableCover(std::string_view bytes);

/// Puts an ID3v2.3 tag with `tags` (and `cover` as the front cover when IsUsableCover) in
/// front of the MP3 file at the GBK `path`, when the file has no ID3v2 or APE tag (one with
/// only an ID3v1 tag gets it too). The rest of the file, an ID3v1 tag included, stays byte
/// for byte; a file that has an ID3v2 or APE tag is left as it is, but for lyrics: they join
/// an ID3v2.3 or v2.4 tag that holds no lyrics frame, in the tag's own version, every other
/// frame kept. The tagged file is written
/// beside the old one and renamed over it, so a failure leaves the file untouched. True when
/// the file was tagged or needed nothing; false when it cannot be read or written or holds no
/// MPEG audio. Never throws.
bool AddSongTags(std::string_view path, const SongTags& tags, std::string_view cover);

/// Removes the tagged files a killed run left half-written beside their songs in the GBK
/// `folder` ("<song>.tagging.XXXXXX"); those of a tagging at work stay.
void RemoveStaleTaggingTemporaries(std::string_view folder);

}  // namespace quillet
