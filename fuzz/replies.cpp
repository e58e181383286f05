// The search-reply and song-info readers, and the paths and page built from what they read.

#include <algorithm>

#include "app/player_page.h"
#include "app/search_reply.h"
#include "app/song_files.h"
#include "app/song_info_reply.h"
#include "fuzz/fuzz_input.h"
#include "text/code_pages.h"

using namespace quillet;
using quillet::fuzz::Check;

namespace {

// A GBK path without a trailing slash, the form SongFilePath and TemporaryFilePath take.
constexpr std::string_view Folder = "/music/\xCF\xC2\xD4\xD8";  // 下载

// The path must name a file directly inside the folder.
void CheckFileInFolder(const Text& path) {
    // The byte right after the folder must be '/', so a path where the folder's name simply runs
    // on into more characters is refused.
    Check(path.compare(0, Folder.size(), Folder) == 0 && path[Folder.size()] == '/',
          "the path starts with the folder");
    // Everything after the folder and its slash is taken as the file name, which the checks below
    // require to be a single component.
    const std::string_view name = std::string_view(path).substr(Folder.size() + 1);
    Check(name.find('/') == std::string_view::npos, "no / in a file-name part");
    Check(name.find('\0') == std::string_view::npos, "no NUL in a file-name part");
    // NUL is left out of this range because the line above already checks it; bytes of 0x80 and
    // above pass as GBK.
    Check(std::none_of(name.begin(), name.end(),
                       [](char c) { return (c > '\0' && c < ' ') || c == '\x7f'; }),
          "no control character in a file-name part");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string reply = input.Rest();

    const SearchReply search = ReadSearchReply(reply);
    // The pattern must work even on empty or binary input; the record list may still be empty.
    Check(search.patternWorked, "the search pattern works on any reply");
    for (const SongRecord& record : search.records) {
        const Text song = SongFilePath(Folder, record.artist, record.songName);
        CheckFileInFolder(song);
        // The 255-byte limit is measured in UTF-8, the form paths take on the file system, where a
        // two-byte GBK character can become three bytes.
        Check(GbkToUtf8(std::string_view(song).substr(Folder.size() + 1)).size() <= 255,
              "a song's file name fits 255 bytes");
        CheckFileInFolder(TemporaryFilePath(Folder, record.rid));
    }

    // Whatever the address holds, the page's only quotes are its own eight.
    const std::optional<Text> address = StandardAddress(reply);
    if (address) {
        Check(address->rfind("http://", 0) == 0, "an address starts with http://");
        const Text page = PlayerPage(*address);
        // The page has exactly eight quote characters of its own, so any quote carried over from
        // the address would raise the count.
        Check(std::count(page.begin(), page.end(), '"') == 8, "no quote of the reply in the page");
    }
    // The raw reply is fed to PlayerPage as well, not only a parsed address, under the same quote
    // rule.
    const Text page = PlayerPage(reply);
    Check(std::count(page.begin(), page.end(), '"') == 8, "no quote of the reply in the page");
    // These two results are dropped; the calls run only so that a crash or sanitizer finding
    // inside them ends the run.
    ArtistPictureAddress(reply);
    ReplyHasMp3(reply);
    return 0;
}
