/*
 * Copies UTF-8 text byte by byte, replacing each control character with a visible backslash escape
 * so that a printed cell keeps its column and its line.
 */
#include "app/cli/plain_text.h"

namespace quillet::cli {

std::string EscapeControls(std::string_view utf8) {
    constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code = byte;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        // A C1 character consumes both of its bytes, and its escape uses the second byte: C2 85
        // becomes "\x85".
        if (c1) code = static_cast<unsigned char>(utf8[++i]);
        if (code == '\\') {
            out += "\\\\";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code < 0x20 || code == 0x7F || c1) {
            out += "\\x";
            out += Hex[code >> 4];
            out += Hex[code & 0xF];
        } else {
            // Every other byte is copied unchanged, including the bytes of other multibyte UTF-8
            // sequences.
            out += utf8[i];
        }
    }
    return out;
}

}  // namespace quillet::cli
