// The lyrics reader, and the LRC file made from what it reads.

#include <algorithm>

#include "app/lyrics.h"
#include "fuzz/fuzz_input.h"
#include "text/code_pages.h"

using namespace quillet;
using quillet::fuzz::Check;

// The whole input is taken as one reply through Rest(), with no separators, so every byte reaches
// ParseLyricsReply.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string reply = input.Rest();

    const TimedLines lines = ParseLyricsReply(reply);
    Check(lines.size() <= MaxLyricLines, "the lines are bounded");
    // The comparison is strict, so lines with equal start times pass in any order between them.
    Check(std::is_sorted(
              lines.begin(), lines.end(),
              [](const TimedLine& a, const TimedLine& b) { return a.startMs < b.startMs; }),
          "the lines are in the order they are sung");
    for (const TimedLine& line : lines) {
        Check(line.startMs >= 0, "no line starts before the song");
        // The range test refuses only bytes 0x00 to 0x1F and 0x7F, whether char is signed or not,
        // so GBK bytes of 0x80 and above pass.
        Check(std::none_of(line.text.begin(), line.text.end(),
                           [](char c) { return (c >= '\0' && c < ' ') || c == '\x7f'; }),
              "no control character in a line");
    }
    // One LRC line per lyric line, whatever the texts hold.
    const std::string lrc = LrcText(lines).str();
    // One newline per lyric line can only hold because the control-character check above already
    // keeps '\n' out of every line's text.
    Check(static_cast<std::size_t>(std::count(lrc.begin(), lrc.end(), '\n')) == lines.size(),
          "a line of the file for each lyric line");
    return 0;
}
