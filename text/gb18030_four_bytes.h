#pragma once

// The four-byte sequences of GB18030 (code page 54936), which hold every character the GBK
// part of the program's texts lacks. A sequence is b1 b2 b3 b4 with b1 and b3 in 0x81-0xFE and
// b2 and b4 in 0x30-0x39; the one- and two-byte part stays GBK byte for byte (gbk_table.h).

#include <string>
#include <string_view>

namespace quillet {

inline constexpr std::size_t FourByteLength = 4;

/// True when `bytes` starts with the shape of a four-byte sequence.
bool StartsFourByteSequence(std::string_view bytes);

/// The character of the four-byte sequence at the start of `bytes` (which must have its
/// shape), or U+FFFD when the sequence stands for none.
char32_t DecodeFourBytes(std::string_view bytes);

/// Appends the four bytes of `character` to `out`; false, appending nothing, when it has none
/// (a surrogate, a character GBK holds, a value beyond U+10FFFF).
bool EncodeFourBytes(char32_t character, std::string& out);

/// False when the table could not be built (ICU lacks the converters it is read from).
bool FourByteTableReady();

}  // namespace quillet
