/*
 * Builds the plain-HTTP address of each service endpoint from the configured hosts. It also checks
 * host overrides and proxy settings before they can reach an address. ReadProxySetting trims
 * blanks and an optional scheme, then hands the rest to IsValidHost. IsValidHost accepts only
 * letters, digits, '-' and '.', optionally followed by a numeric port.
 */
#include "app/service_addresses.h"

#include <algorithm>
#include <charconv>

#include "text/text_primitives.h"
#include "text/url_encode.h"

namespace quillet {

Text SearchAddress(const ServiceHosts& hosts, std::string_view keyword) {
    return "http://" + hosts.search + "/webmusic/getsjplayinfo?flag=6&pn=1&pr=500&type=music&key=" +
           UrlEncode(keyword, false, true);
}

Text SongInfoAddress(const ServiceHosts& hosts, std::string_view rid) {
    return "http://" + hosts.info + "/webmusic/st/getNewMuiseByRid?rid=" + Text(rid);
}

std::optional<Text> LyricsAddress(const ServiceHosts& hosts, std::string_view rid) {
    constexpr std::string_view Prefix = "MUSIC_";
    if (!rid.starts_with(Prefix)) return std::nullopt;
    const std::string_view id = rid.substr(Prefix.size());
    // The musicId must be 1 to 20 ASCII digits, so nothing else can enter the query. "MUSIC_123"
    // gives "123", while "MUSIC_" or "MUSIC_12a" gives nothing.
    if (id.empty() || id.size() > 20 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return "http://" + hosts.lyrics + "/newh5/singles/songinfoandlrc?musicId=" + Text(id);
}

Text ConvertAddress(const ServiceHosts& hosts, std::string_view rid) {
    return "http://" + hosts.convert + "/anti.s?type=convert_url&response=url&rid=" + Text(rid) +
           "&format=mp3";
}

bool IsValidHost(std::string_view host) {
    // The last colon splits the name from the port. With no colon, rfind returns npos and substr
    // keeps the whole host, so "a.b" checks "a.b" and "a.b:8080" checks "a.b" and then 8080.
    const std::size_t colon = host.rfind(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view port = host.substr(colon + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars must consume the whole port and give a value from 1 to 65535. "80x" stops early
    // and "" fails to parse; "0" and "70000" are out of range.
    return error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

std::optional<Text> ReadProxySetting(std::string_view setting) {
    while (!setting.empty() && (setting.front() == ' ' || setting.front() == '\t')) {
        setting.remove_prefix(1);
    }
    while (!setting.empty() && (setting.back() == ' ' || setting.back() == '\t')) {
        setting.remove_suffix(1);
    }
    if (setting.empty()) return Text();
    constexpr std::string_view Scheme = "http://";
    if (setting.size() > Scheme.size() && AsciiLower(setting.substr(0, Scheme.size())) == Scheme) {
        setting.remove_prefix(Scheme.size());
        if (setting.back() == '/') setting.remove_suffix(1);
    }
    // A proxy needs its port: a bare name would leave libcurl to guess one.
    if (setting.find(':') == std::string_view::npos || !IsValidHost(setting)) return std::nullopt;
    return Text(setting);
}

}  // namespace quillet
