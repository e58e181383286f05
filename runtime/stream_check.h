#pragma once

// Why a song's stream could not be played, told apart by asking its address for the first
// bytes: the player's own reports do not say whether the host was unreachable, refused the
// song or served something that is no sound.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

namespace quillet {

enum class StreamFault {
    Playable,   ///< the address serves sound; whatever failed lies beyond the stream
    Network,    ///< the host was not reached, the connection broke, or nothing came in time
    HttpError,  ///< the host answered with an HTTP error status (404, 403, 503 ...)
    NotAudio,   ///< the host served something else: a page, a picture, an empty body
    Unknown,    ///< an address the check cannot ask, or a failure it cannot place
    Stopped,    ///< the check was asked to stop
};

struct StreamCheck {
    StreamFault fault = StreamFault::Unknown;
    long status = 0;  ///< the reply's HTTP status, 0 when none came
};

struct StreamCheckLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds idle{10000};
};

/// Asks the http or https `address` for its first bytes, through the system's proxy settings
/// as the player's stream goes. Blocks until it knows, a limit runs out or `stop` is requested.
StreamCheck CheckStream(const std::string& address, std::stop_token stop,
                        StreamCheckLimits limits = {});

/// Whether the first bytes of a file are those of a sound format a player opens: MP3 (with
/// or without an ID3 tag), AAC, FLAC, Ogg, WAV, AIFF, MP4/M4A, WMA, Matroska.
bool LooksLikeAudio(std::string_view firstBytes);

}  // namespace quillet
