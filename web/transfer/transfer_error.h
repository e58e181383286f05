#pragma once

// Why a transfer ended without a whole reply: the first thing a user needs to hear when a
// song or a page does not arrive.

#include <string_view>

namespace quillet {

enum class TransferError {
    None,            ///< the whole reply arrived (its status may still be an error)
    BadAddress,      ///< empty, malformed, or a scheme other than http and https
    Proxy,           ///< the proxy could not be reached, or refused the request
    NameResolution,  ///< the host name could not be resolved
    Connect,         ///< no connection to the host
    Tls,             ///< the TLS handshake or the certificate check failed
    TimedOut,        ///< nothing arrived for too long, or the whole transfer took too long
    Interrupted,     ///< the connection broke, or the reply was cut short
    TooLarge,        ///< the body went over its cap
    DiskFull,        ///< no space left for the body
    WriteFailed,     ///< the body could not be written
    Stopped,         ///< a stop request ended it
    Other,           ///< anything else libcurl reports
};

/// A short English phrase for the error ("time-out", "TLS failure"); empty for None.
std::string_view TransferErrorText(TransferError error);

}  // namespace quillet
