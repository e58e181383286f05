#include "runtime/mpeg_audio.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillet {
namespace {

// Reads up to `count` bytes at `offset`; fewer at the end.
using Reader = std::function<std::string(std::uint64_t offset, std::size_t count)>;

constexpr int Mpeg1 = 3, Mpeg2 = 2, Mpeg25 = 0;  // the version field's values
constexpr int LayerI = 3, LayerIII = 1;          // layer II is 2

// Bit rates in kbit/s by bit-rate index 1 to 14.
constexpr std::array<std::array<int, 14>, 5> BitRates = {{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2, 2.5 layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2, 2.5 II, III
}};

constexpr std::array<int, 3> Mpeg1SampleRates = {44100, 48000, 32000};

struct FrameHeader {
    int version = 0;
    int layer = 0;
    int sampleRateIndex = 0;
    std::uint64_t length = 0;  // the whole frame, header included

    bool SameStream(const FrameHeader& other) const {
        return version == other.version && layer == other.layer &&
               sampleRateIndex == other.sampleRateIndex;
    }
};

std::optional<FrameHeader> ParseFrameHeader(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return std::nullopt;
    FrameHeader header;
    header.version = (b(1) >> 3) & 3;
    header.layer = (b(1) >> 1) & 3;
    const int bitRateIndex = b(2) >> 4;
    header.sampleRateIndex = (b(2) >> 2) & 3;
    const int padding = (b(2) >> 1) & 1;
    // Reserved values, a free bit rate (no length to find the next frame by), a bad one.
    if (header.version == 1 || header.layer == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
        header.sampleRateIndex == 3 || (b(3) & 3) == 2) {
        return std::nullopt;
    }
    const bool mpeg1 = header.version == Mpeg1;
    const std::size_t table =
        mpeg1 ? static_cast<std::size_t>(3 - header.layer) : (header.layer == LayerI ? 3u : 4u);
    const std::uint64_t bitRate =
        static_cast<std::uint64_t>(BitRates[table][static_cast<std::size_t>(bitRateIndex - 1)]) *
        1000;
    std::uint64_t sampleRate = static_cast<std::uint64_t>(
        Mpeg1SampleRates[static_cast<std::size_t>(header.sampleRateIndex)]);
    if (header.version == Mpeg2) sampleRate /= 2;
    if (header.version == Mpeg25) sampleRate /= 4;
    if (header.layer == LayerI) {
        header.length = (12 * bitRate / sampleRate + static_cast<std::uint64_t>(padding)) * 4;
    } else {
        const std::uint64_t factor = header.layer == LayerIII && !mpeg1 ? 72 : 144;
        header.length = factor * bitRate / sampleRate + static_cast<std::uint64_t>(padding);
    }
    return header;
}

// The length of the ID3v2 tag at the start of `bytes` (header, body and footer), if one is.
std::optional<std::uint64_t> Id3v2Length(std::string_view bytes) {
    if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3") return std::nullopt;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (b(3) == 0xFF || b(4) == 0xFF) return std::nullopt;
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (b(i) >= 0x80) return std::nullopt;  // sizes are syncsafe: seven bits a byte
        size = size << 7 | b(i);
    }
    const bool footer = b(3) == 4 && (b(5) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

bool StartsAsMpeg(const Reader& read) {
    std::uint64_t at = 0;
    // Some files carry more than one tag in a row.
    for (int tags = 0; tags < 4; ++tags) {
        const std::optional<std::uint64_t> tag = Id3v2Length(read(at, 10));
        if (!tag) break;
        at += *tag;
    }
    // Padding a tagger left after its tag.
    constexpr std::size_t MaxPadding = 64 * 1024;
    const std::string gap = read(at, MaxPadding + 4);
    const std::size_t skipped = std::min(gap.find_first_not_of('\0'), gap.size());
    if (skipped > MaxPadding) return false;
    at += skipped;

    const std::optional<FrameHeader> first = ParseFrameHeader(read(at, 4));
    if (!first) return false;
    const std::optional<FrameHeader> second = ParseFrameHeader(read(at + first->length, 4));
    return second && second->SameStream(*first);
}

}  // namespace

bool StartsAsMpegAudio(std::string_view bytes) {
    return StartsAsMpeg([bytes](std::uint64_t offset, std::size_t count) {
        if (offset >= bytes.size()) return std::string();
        return std::string(bytes.substr(static_cast<std::size_t>(offset), count));
    });
}

bool FileStartsAsMpegAudio(int fd) {
    return StartsAsMpeg([fd](std::uint64_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        return bytes;
    });
}

}  // namespace quillet
