/*
 * Turns the lyrics service's JSON reply into timed GBK lines, writes such lines out as LRC text,
 * fetches them over HTTP and names the .lrc file beside a song. FetchLyrics chains the steps: it
 * builds the address from the hosts, downloads, then calls ParseLyricsReply. LrcText and
 * LyricsFilePath are left to whoever writes the file.
 */
#include "app/lyrics.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "runtime/http_download.h"
#include "text/code_pages.h"
#include "text/gbk_characters.h"

namespace quillet {
namespace {

// A line's start: seconds as text ("12.34") or as a number, read the same in every locale.
std::optional<std::int64_t> StartMs(const nlohmann::json& time) {
    double seconds = 0;
    if (time.is_string()) {
        const std::string& text = time.get_ref<const std::string&>();
        const char* end = text.data() + text.size();
        // from_chars ignores the locale. The stop check below rejects trailing text, so "12.3s"
        // gives no time rather than 12.3.
        const auto [stop, error] = std::from_chars(text.data(), end, seconds);
        if (error != std::errc() || stop != end) return std::nullopt;
    } else if (time.is_number()) {
        seconds = time.get<double>();
    } else {
        return std::nullopt;
    }
    // A song is shorter than a hundred hours; anything else is no time.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 100.0 * 3600) return std::nullopt;
    // Rounded to the nearest millisecond: "12.3456" becomes 12346.
    return std::llround(seconds * 1000);
}

}  // namespace

TimedLines ParseLyricsReply(std::string_view reply) {
    // Parsing with exceptions off yields a discarded value on malformed JSON; it is no object, so
    // such a reply gives no lines.
    const nlohmann::json root = nlohmann::json::parse(reply, nullptr, false);
    if (!root.is_object()) return {};
    const auto data = root.find("data");
    if (data == root.end() || !data->is_object()) return {};
    const auto list = data->find("lrclist");
    if (list == data->end() || !list->is_array()) return {};
    TimedLines lines;
    for (const nlohmann::json& entry : *list) {
        // Counts only kept lines, so skipped entries do not use up the cap.
        if (lines.size() == MaxLyricLines) break;
        if (!entry.is_object()) continue;
        const auto text = entry.find("lineLyric");
        const auto time = entry.find("time");
        if (text == entry.end() || !text->is_string() || time == entry.end()) continue;
        const std::optional<std::int64_t> start = StartMs(*time);
        if (!start) continue;
        // Control characters become blanks, so that a line stays one line in the LRC file,
        // the tag and the window.
        lines.push_back(
            {*start, ControlsToBlanks(Utf8ToGbk(Utf8Bytes(text->get_ref<const std::string&>())))});
    }
    // A stable sort keeps lines with equal starts in the reply's order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.startMs < b.startMs; });
    return lines;
}

Utf8Bytes LrcText(const TimedLines& lyrics) {
    std::string lrc;
    for (const TimedLine& line : lyrics) {
        // Truncated, not rounded, to centiseconds: 83456 ms gives 8345, then 8345/6000 = 1 minute,
        // 83 % 60 = 23 seconds, 45 hundredths, so "[01:23.45]".
        const std::int64_t centiseconds = line.startMs / 10;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%02lld:%02lld.%02lld]",
                      static_cast<long long>(centiseconds / 6000),
                      static_cast<long long>(centiseconds / 100 % 60),
                      static_cast<long long>(centiseconds % 100));
        lrc += stamp;
        lrc += GbkToUtf8(line.text).str();
        lrc += '\n';
    }
    return Utf8Bytes(std::move(lrc));
}

LyricsAnswer FetchLyrics(const ServiceHosts& hosts, std::string_view rid) {
    // An unreadable proxy setting lets nothing out.
    if (!hosts.unreadableProxy.empty()) return {};
    const std::optional<Text> address = LyricsAddress(hosts, rid);
    if (!address) return {.reached = true};  // the service knows no such song
    const DownloadResult reply = HttpDownload(*address, {}, hosts.proxy);
    // A failed or non-200 download leaves reached false, unlike the unknown-song case above.
    if (!reply.complete || reply.status != 200) return {};
    return {.lines = ParseLyricsReply(reply.body), .reached = true};
}

Text LyricsFilePath(std::string_view songPath) {
    Text path(songPath);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == Text::npos ? 0 : slash + 1;
    // The name must be longer than the four extension characters, so "a/Song.MP3" becomes
    // "a/Song.lrc" but "a/.mp3" becomes "a/.mp3.lrc".
    if (path.size() - nameStart > 4) {
        std::string extension = path.substr(path.size() - 4);
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".mp3") path.resize(path.size() - 4);
    }
    return path + ".lrc";
}

}  // namespace quillet
