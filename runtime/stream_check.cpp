/*
 * Tells why a stream failed by opening an HTTP transfer to its address, waiting for the reply
 * headers and sniffing up to 16 bytes of the body for known sound signatures. Transport errors map
 * to Network, Stopped or Unknown, and a status of 400 or more ends the check before any body is
 * read.
 */
#include "runtime/stream_check.h"

#include <array>

#include "runtime/http_download.h"
#include "web/transfer/transfer.h"

namespace quillet {
namespace {

// Enough for every signature LooksLikeAudio reads.
constexpr std::size_t SniffBytes = 16;

StreamFault FaultOf(TransferError error) {
    switch (error) {
        case TransferError::Proxy:
        case TransferError::NameResolution:
        case TransferError::Connect:
        case TransferError::Tls:
        case TransferError::TimedOut:
        case TransferError::Interrupted:
            return StreamFault::Network;
        case TransferError::Stopped:
            return StreamFault::Stopped;
        default:
            return StreamFault::Unknown;
    }
}

}  // namespace

// at() checks the length first, so short input fails each test and an empty one gives false.
// "ftyp" sits at offset 4 because an MP4 file opens with a four-byte box size. Example: bytes 0xFF
// 0xFB pass the last test, as 0xFB & 0xE0 is 0xE0.
bool LooksLikeAudio(std::string_view bytes) {
    const auto at = [&](std::size_t offset, std::string_view magic) {
        return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
    };
    if (at(0, "ID3") || at(0, "fLaC") || at(0, "OggS") || at(0, "MAC ") || at(0, "wvpk") ||
        at(0, "#!AMR") || at(0, "\x1A\x45\xDF\xA3") || at(4, "ftyp") ||
        at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) {
        return true;
    }
    if (at(0, "RIFF") && at(8, "WAVE")) return true;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return true;
    // An MPEG audio frame (MP3, MP2) or an ADTS AAC frame: eleven set bits of frame sync.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0;
}

StreamCheck CheckStream(const std::string& address, std::stop_token stop,
                        StreamCheckLimits limits) {
    TransferRequest request;
    request.url = address;
    request.userAgent = std::string(DownloadUserAgent);
    request.headers = {"Accept: */*"};
    request.proxy = ProxySetting::System();
    // There is no total limit, so only the time to connect and the silence between bytes bound the
    // check.
    request.limits = {.connect = limits.connect, .idle = limits.idle, .total = {}};
    request.stop = stop;
    Transfer transfer(std::move(request));
    if (!transfer.WaitForHeaders()) return {FaultOf(transfer.Error()), 0};
    const long status = transfer.Status();
    if (status >= 400) return {StreamFault::HttpError, status};

    std::string head;
    std::array<char, SniffBytes> buffer{};
    // Each read asks only for the bytes still missing, so head never exceeds SniffBytes: after 10
    // bytes, the next read asks for 6.
    while (head.size() < SniffBytes && transfer.WaitForData() > 0) {
        head.append(buffer.data(), transfer.Read(buffer.data(), SniffBytes - head.size()));
    }
    if (stop.stop_requested()) return {StreamFault::Stopped, status};
    // A body cut off before its first bytes is the network's doing, not the host's choice.
    if (head.empty() && transfer.Failed()) return {FaultOf(transfer.Error()), status};
    return {LooksLikeAudio(head) ? StreamFault::Playable : StreamFault::NotAudio, status};
}

}  // namespace quillet
