/*
 * Splits GB18030 text into characters by the shape of its bytes alone, without checking that a
 * pair or sequence stands for a character; ControlsToBlanks steps with CharacterLength and passes
 * each slice to IsControlCharacter, so a four-byte C1 sequence is seen only when both agree on its
 * length.
 */
#include "text/gbk_characters.h"

namespace quillet {
namespace {

unsigned char Byte(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

}  // namespace

std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const unsigned char lead = Byte(text, i);
    // A lead byte at the very end of the text, 0x80 or 0xFF counts as one byte.
    if (lead < 0x81 || lead == 0xFF || i + 1 >= text.size()) return 1;
    const unsigned char second = Byte(text, i + 1);
    if (second >= 0x30 && second <= 0x39) {
        const bool four = i + 3 < text.size() && Byte(text, i + 2) >= 0x81 &&
                          Byte(text, i + 2) != 0xFF && Byte(text, i + 3) >= 0x30 &&
                          Byte(text, i + 3) <= 0x39;
        return four ? 4 : 1;
    }
    // For example, B0 A1 gives 2, while B0 7F and B0 2F give 1.
    return second >= 0x40 && second != 0x7F && second != 0xFF ? 2 : 1;
}

bool IsControlCharacter(std::string_view character) {
    if (character.size() == 1) return Byte(character, 0) < 0x20 || Byte(character, 0) == 0x7F;
    // C1 as four-byte sequences: 81 30 81 30 to 81 30 84 31.
    if (character.size() != 4 || Byte(character, 0) != 0x81 || Byte(character, 1) != 0x30) {
        return false;
    }
    // For example, 81 30 84 31 gives (0x84 - 0x81) * 10 + 1 = 31, the last C1 index; a third byte
    // below 0x81 gives a negative index.
    const int index = (Byte(character, 2) - 0x81) * 10 + (Byte(character, 3) - 0x30);
    return index >= 0 && index < 32;
}

Text ControlsToBlanks(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterLength(text, i);
        const std::string_view character = text.substr(i, length);
        if (IsControlCharacter(character)) {
            out += ' ';
        } else {
            out += character;
        }
        i += length;
    }
    return out;
}

}  // namespace quillet
