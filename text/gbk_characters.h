#pragma once

// The characters of a GBK text (GB18030: one, two or four bytes each), one at a time.

#include <cstddef>
#include <string_view>

#include "text/text_types.h"

namespace quillet {

/// The bytes of the character at `i`: one, two, or four for a four-byte GB18030 sequence
/// (lead, 0x30-0x39, lead, 0x30-0x39). A lead byte without a valid trail stands alone, so a
/// "/" or NUL behind it is still seen (the euro sign 0x80 is a single byte).
std::size_t CharacterLength(std::string_view text, std::size_t i);

/// True for one character that is a control character: C0, DEL, or C1 (U+0080 to U+009F, as
/// GB18030 four-byte sequences).
bool IsControlCharacter(std::string_view character);

/// The text with each control character (IsControlCharacter) made a blank.
Text ControlsToBlanks(std::string_view text);

}  // namespace quillet
