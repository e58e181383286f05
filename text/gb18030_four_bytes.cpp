#include "text/gb18030_four_bytes.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "text/gbk_table.h"

namespace quillet {
namespace {

// Sequences count up as b4 fastest: 10 values of b4, 126 of b3, 10 of b2. The first 39420
// stand for characters of the BMP, those from 90 30 81 30 on for U+10000 to U+10FFFF.
constexpr std::uint32_t BmpSequences = 39420;
constexpr std::uint32_t SupplementaryFirst = 15 * 12600;  // 90 30 81 30
constexpr std::uint32_t SupplementaryCount = 0x100000;

std::uint32_t IndexOf(std::string_view bytes) {
    const auto at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    return (((at(0) - 0x81) * 10 + (at(1) - 0x30)) * 126 + (at(2) - 0x81)) * 10 + (at(3) - 0x30);
}

void AppendSequence(std::uint32_t index, std::string& out) {
    char bytes[FourByteLength];
    bytes[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    bytes[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    bytes[1] = static_cast<char>(0x30 + index % 10);
    bytes[0] = static_cast<char>(0x81 + index / 10);
    out.append(bytes, FourByteLength);
}

struct FourByteTable {
    std::vector<char16_t> characters;    // by sequence index; 0 where none
    std::vector<std::uint16_t> indices;  // by BMP unit: sequence index + 1; 0 where none
};

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// The character ICU's GB18030 gives `bytes`, or 0 when it gives anything but one unit (the
// converter stops at a sequence it has no character for, so U+FFFD is only ever U+FFFD).
char16_t DecodeOne(UConverter* cnv, std::string_view bytes) {
    UChar units[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    const int32_t n =
        ucnv_toUChars(cnv, units, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &err);
    return U_SUCCESS(err) && n == 1 ? units[0] : 0;
}

// ICU's GB18030 follows the 2005 edition, which moved some characters (U+1E3F, U+01F9, the
// ideographic description characters, radicals of FE50-FE9F) to two-byte codes that GBK gives
// to private-use characters, and their private-use twins to the four-byte codes they left. The
// two-byte part here stays GBK's, so those four-byte codes go back to the characters, as in
// the 2000 edition and code page 54936. A four-byte code of a character GBK holds stands for
// nothing (each character has one form).
FourByteTable BuildTable() {
    FourByteTable table;
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr cnv(ucnv_open("gb18030", &err), &ucnv_close);
    if (U_FAILURE(err) || !cnv) return table;
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return table;
    table.characters.assign(BmpSequences, 0);
    table.indices.assign(0x10000, 0);
    std::string sequence;
    for (std::uint32_t index = 0; index < BmpSequences; ++index) {
        sequence.clear();
        AppendSequence(index, sequence);
        char16_t unit = DecodeOne(cnv.get(), sequence);
        if (unit == 0 || U16_IS_SURROGATE(unit)) continue;
        if (const std::uint16_t gbk = GbkBytesOf(unit); gbk != 0) {
            const char pair[] = {static_cast<char>(gbk >> 8), static_cast<char>(gbk & 0xFF)};
            const char16_t twin = gbk > 0xFF ? DecodeOne(cnv.get(), std::string_view(pair, 2)) : 0;
            unit = twin >= 0x80 && twin != unit && GbkBytesOf(twin) == 0 ? twin : 0;
        }
        if (unit == 0 || table.indices[unit] != 0) continue;
        table.characters[index] = unit;
        table.indices[unit] = static_cast<std::uint16_t>(index + 1);
    }
    return table;
}

const FourByteTable& Table() {
    static const FourByteTable table = BuildTable();
    return table;
}

}  // namespace

bool StartsFourByteSequence(std::string_view bytes) {
    const auto in = [&](std::size_t i, unsigned low, unsigned high) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        return b >= low && b <= high;
    };
    return bytes.size() >= FourByteLength && in(0, 0x81, 0xFE) && in(1, 0x30, 0x39) &&
           in(2, 0x81, 0xFE) && in(3, 0x30, 0x39);
}

char32_t DecodeFourBytes(std::string_view bytes) {
    const std::uint32_t index = IndexOf(bytes);
    if (index < BmpSequences) {
        const FourByteTable& table = Table();
        const char16_t unit = table.characters.empty() ? 0 : table.characters[index];
        return unit != 0 ? unit : U'\uFFFD';
    }
    if (index >= SupplementaryFirst && index - SupplementaryFirst < SupplementaryCount) {
        return 0x10000 + (index - SupplementaryFirst);
    }
    return U'\uFFFD';
}

bool EncodeFourBytes(char32_t character, std::string& out) {
    if (character >= 0x10000) {
        if (character > 0x10FFFF) return false;
        AppendSequence(SupplementaryFirst + (character - 0x10000), out);
        return true;
    }
    const FourByteTable& table = Table();
    if (table.indices.empty() || table.indices[character] == 0) return false;
    AppendSequence(table.indices[character] - 1u, out);
    return true;
}

bool FourByteTableReady() {
    return !Table().characters.empty();
}

}  // namespace quillet
