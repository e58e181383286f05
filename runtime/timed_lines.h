#pragma once

// Lines of text that each start at a moment of a song: its lyrics.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/text_types.h"

namespace quillet {

struct TimedLine {
    std::int64_t startMs = 0;  ///< from the song's start
    Text text;                 ///< GBK
    friend bool operator==(const TimedLine&, const TimedLine&) = default;
};

/// In the order they are sung: by start, earliest first.
using TimedLines = std::vector<TimedLine>;

/// The index of the line sung at `positionMs`: the last one started by then; -1 before the
/// first.
inline std::ptrdiff_t LineAt(const TimedLines& lines, std::int64_t positionMs) {
    const auto after = std::upper_bound(
        lines.begin(), lines.end(), positionMs,
        [](std::int64_t position, const TimedLine& line) { return position < line.startMs; });
    return (after - lines.begin()) - 1;
}

}  // namespace quillet
