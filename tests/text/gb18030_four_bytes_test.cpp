#include "text/gb18030_four_bytes.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/gbk_table.h"

namespace quillet {
namespace {

std::string Sequence(int b1, int b2, int b3, int b4) {
    return {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
            static_cast<char>(b4)};
}

// Each sequence of the BMP range stands for a character GBK lacks and is that character's
// only form, or stands for none: the two whose characters GBK holds as the single bytes 0x80
// (the euro sign) and 0xFF.
TEST(Gb18030FourBytes, EachBmpSequenceIsTheOnlyFormOfItsCharacter) {
    std::vector<std::string> none;
    for (int b1 = 0x81; b1 <= 0x84; ++b1) {
        for (int b2 = 0x30; b2 <= 0x39; ++b2) {
            for (int b3 = 0x81; b3 <= 0xFE; ++b3) {
                for (int b4 = 0x30; b4 <= 0x39; ++b4) {
                    const std::string sequence = Sequence(b1, b2, b3, b4);
                    if (sequence > Sequence(0x84, 0x31, 0xA4, 0x39)) continue;  // past U+FFFF
                    ASSERT_TRUE(StartsFourByteSequence(sequence));
                    const char32_t c = DecodeFourBytes(sequence);
                    std::string back;
                    const bool encodes = EncodeFourBytes(c, back);
                    if (c == U'\uFFFD' && back != sequence) {
                        none.push_back(sequence);
                        continue;
                    }
                    ASSERT_TRUE(encodes) << std::hex << static_cast<std::uint32_t>(c);
                    ASSERT_EQ(back, sequence) << std::hex << static_cast<std::uint32_t>(c);
                    ASSERT_EQ(GbkBytesOf(static_cast<char16_t>(c)), 0)
                        << std::hex << static_cast<std::uint32_t>(c);
                }
            }
        }
    }
    EXPECT_EQ(none, (std::vector<std::string>{"\x83\x36\xC7\x39", "\x83\x39\xFE\x30"}));
}

TEST(Gb18030FourBytes, SupplementaryPlanesCountOnFrom90308130) {
    struct Row {
        const char* name;
        std::string sequence;
        char32_t character;
    };
    const Row rows[] = {
        {"first", Sequence(0x90, 0x30, 0x81, 0x30), 0x10000},
        {"emoji", Sequence(0x94, 0x39, 0xFC, 0x36), 0x1F600},
        {"last", Sequence(0xE3, 0x32, 0x9A, 0x35), 0x10FFFF},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DecodeFourBytes(row.sequence), row.character) << row.name;
        std::string bytes;
        EXPECT_TRUE(EncodeFourBytes(row.character, bytes)) << row.name;
        EXPECT_EQ(bytes, row.sequence) << row.name;
    }
    // Between the BMP range and the planes, and past U+10FFFF, no sequence stands for anything.
    for (const std::string& unassigned :
         {Sequence(0x84, 0x31, 0xA5, 0x30), Sequence(0x8F, 0x39, 0xFE, 0x39),
          Sequence(0xE3, 0x32, 0x9A, 0x36), Sequence(0xFE, 0x39, 0xFE, 0x39)}) {
        EXPECT_EQ(DecodeFourBytes(unassigned), U'\uFFFD');
    }
    std::string bytes;
    EXPECT_FALSE(EncodeFourBytes(0x110000, bytes));
    EXPECT_FALSE(EncodeFourBytes(0xD800, bytes));  // a surrogate has no form
    EXPECT_FALSE(EncodeFourBytes(0x4E2D, bytes));  // GBK holds 中 as D6 D0
    EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace quillet
