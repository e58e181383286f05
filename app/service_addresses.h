#pragma once

// Where the music service's endpoints live, and the addresses the commands ask them.

#include <optional>

#include "text/text_types.h"

namespace quillet {

/// Host (or host:port) of each endpoint; the scheme is always "http://".
struct ServiceHosts {
    Text search = "player.kuwo.cn";
    Text info = "player.kuwo.cn";
    Text convert = "antiserver.kuwo.cn";
    Text lyrics = "m.kuwo.cn";
    /// host:port every request goes through; empty: the standard environment variables.
    Text proxy{};
    /// The proxy setting as written, when it could not be read: no request may then go out,
    /// least of all a direct one.
    Text unreadableProxy{};
};

/// Search address for a keyword: its UTF-8 form with every byte percent-escaped.
Text SearchAddress(const ServiceHosts& hosts, std::string_view keyword);

/// Song-info address for a rid, which goes in exactly as the list holds it.
Text SongInfoAddress(const ServiceHosts& hosts, std::string_view rid);

/// Address-conversion address (high quality) for a rid.
Text ConvertAddress(const ServiceHosts& hosts, std::string_view rid);

/// Lyrics address for a rid: its digits after "MUSIC_" as the musicId. Nothing for a rid of
/// another form, which names no song the lyrics endpoint knows.
std::optional<Text> LyricsAddress(const ServiceHosts& hosts, std::string_view rid);

/// True for a usable host override: a host name or address, optionally ":" and a port of
/// 1 to 65535, with nothing that could change the meaning of the address built from it.
bool IsValidHost(std::string_view host);

/// A proxy setting as a user writes it: "host:port" or "http://host:port" (a final "/"
/// allowed), blanks around it ignored. The host:port it names, "" for an empty setting, or
/// nothing when it cannot be read.
std::optional<Text> ReadProxySetting(std::string_view setting);

}  // namespace quillet
