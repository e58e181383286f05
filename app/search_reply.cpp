/*
 * Turns the service's search reply into song records. SearchReplyText converts the UTF-8 body into
 * the GBK text that ReadSearchReply expects, so it runs first. ReadSearchReply then matches each
 * record with one pattern and passes its fields through the cleaning functions before storing them
 * in a SongRecord.
 */
#include "app/search_reply.h"

#include <algorithm>

#include "text/code_pages.h"
#include "text/pattern_object.h"
#include "text/text_extraction.h"

namespace quillet {
namespace {

// The non-greedy groups stop at the first quote that the next literal allows. Group 4 takes
// whatever precedes "artist" and is never read, so only groups 1, 2, 3 and 5 are used: rid, song
// name, album and artist.
constexpr const char* SearchPattern =
    "rid':'(.*?)','songName':'(.*?)','album':'(.*?)','(.*?)artist':'(.*?)'";

}  // namespace

Text CleanSongName(std::string_view name) {
    const Text pass1 = ReplaceBatch(name, std::nullopt, 0, false, "?", " ", "\\", " ", "/", " ",
                                    ":", " ", "*", " ");
    return ReplaceBatch(pass1, std::nullopt, 0, false, "\"", " ", "<", " ", ">", " ", "|", " ");
}

Text CleanArtist(std::string_view artist) {
    const Text pass1 = ReplaceBatch(artist, std::nullopt, 0, false, "&", "\xA1\xA2" /* 、 */, "?",
                                    " ", "\\", " ", "/", " ", ":", " ");
    return ReplaceBatch(pass1, std::nullopt, 0, false, "\"", " ", "<", " ", ">", " ", "|", " ", "*",
                        " ");
}

Text CleanAlbum(std::string_view album) {
    return ReplaceBatch(album, std::nullopt, 0, false, "?", " ");
}

SearchReply ReadSearchReply(std::string_view replyText) {
    SearchReply reply;
    PatternObject pattern;
    reply.patternWorked = pattern.Create(SearchPattern, replyText, false, false, true, true);
    const int count = pattern.MatchCount();
    reply.records.reserve(static_cast<std::size_t>(count));
    // Matches are read from 1 through MatchCount inclusive, so the records keep the reply's order.
    for (int i = 1; i <= count; ++i) {
        SongRecord record;
        record.songName = CleanSongName(pattern.SubMatchText(i, 2));
        record.artist = CleanArtist(pattern.SubMatchText(i, 5));
        record.album = CleanAlbum(pattern.SubMatchText(i, 3));
        // The rid is stored uncleaned; the song-info and convert addresses take it exactly as it
        // is.
        record.rid = pattern.SubMatchText(i, 1);
        reply.records.push_back(std::move(record));
    }
    return reply;
}

Text SearchReplyText(const Utf8Bytes& body) {
    std::string bytes = body.str();
    std::replace(bytes.begin(), bytes.end(), '\0', '\n');
    return Utf8ToGbk(Utf8Bytes(std::move(bytes)));
}

}  // namespace quillet
