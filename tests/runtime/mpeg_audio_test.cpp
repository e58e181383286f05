/*
 * Tests whether a body begins as MPEG audio, both from bytes in memory and from an open file. Each
 * case in the table below runs once through StartsAsMpegAudio and once through
 * FileStartsAsMpegAudio on a file holding the same bytes. The cases expect a yes only where at
 * least two frame headers follow one another, each where the previous frame's length ends,
 * possibly after ID3 tags and zero padding.
 */
#include "runtime/mpeg_audio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A frame of `length` bytes behind a four-byte header.
std::string Frame(const char* header, std::size_t length) {
    // The four header bytes are kept as given, and the rest up to `length` is filled with 0x55, so
    // the body holds no further frame header by chance.
    std::string frame(header, 4);
    frame.resize(length, '\x55');
    return frame;
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
const std::string Layer3 = Frame("\xFF\xFB\x90\xC0", 417);

// An ID3v2.3 tag with `body` bytes of frames (syncsafe size).
std::string Id3Tag(std::size_t body) {
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    // Syncsafe size: seven bits per byte, high bits first. For example, body 300 = 2 * 128 + 44
    // gives the bytes 0, 0, 2, 44.
    for (const int shift : {21, 14, 7, 0}) tag += static_cast<char>((body >> shift) & 0x7F);
    return tag + std::string(body, 'T');
}

// One row of the table: its test name, the body and whether it should be taken as MPEG audio.
struct BodyCase {
    const char* name;
    std::string bytes;
    bool audio;
};

class MpegAudioBodies : public testing::TestWithParam<BodyCase> {};

// The file check is run from offset 5, so it has to read from the file's start and still leave the
// caller's offset where it was.
TEST_P(MpegAudioBodies, AreToldFromOtherBytes) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(StartsAsMpegAudio(c.bytes), c.audio);

    TempDir dir;
    const std::string path = dir.File("body");
    WriteFileBytes(path, c.bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    EXPECT_EQ(FileStartsAsMpegAudio(fd), c.audio);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);  // read from the start, the offset kept
    ::close(fd);
}

// The lambda turns each row's name into the test's name. A single frame, a second header one byte
// late, or a second frame of another layer are all refused, as are reserved or free header values.
INSTANTIATE_TEST_SUITE_P(
    Table, MpegAudioBodies,
    testing::Values(
        BodyCase{"FramesAtTheStart", Layer3 + Layer3, true},
        BodyCase{"TagThenFrames", Id3Tag(300) + Layer3 + Layer3, true},
        BodyCase{"TwoTagsThenFrames", Id3Tag(20) + Id3Tag(30) + Layer3 + Layer3, true},
        BodyCase{"TagPaddingThenFrames", Id3Tag(10) + std::string(700, '\0') + Layer3 + Layer3,
                 true},
        BodyCase{"PaddedFrame", Frame("\xFF\xFB\x92\xC0", 418) + Layer3, true},
        // MPEG-2 layer III, 80 kbit/s, 22.05 kHz: 72 * 80000 / 22050 = 261 bytes.
        BodyCase{"Mpeg2Layer3", Frame("\xFF\xF3\x90\xC0", 261) + Frame("\xFF\xF3\x90\xC0", 261),
                 true},
        // MPEG-1 layer I, 288 kbit/s, 44.1 kHz: (12 * 288000 / 44100) * 4 = 312 bytes.
        BodyCase{"Mpeg1Layer1", Frame("\xFF\xFF\x90\xC0", 312) + Frame("\xFF\xFF\x90\xC0", 312),
                 true},
        BodyCase{"Empty", "", false},
        BodyCase{"HtmlPage", "<html><body>503 Service Unavailable</body></html>", false},
        BodyCase{"GzipBytes", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + Layer3,
                 false},
        BodyCase{"TagOnly", Id3Tag(300), false},
        BodyCase{"TagThenPage", Id3Tag(30) + "<html></html>", false},
        BodyCase{"OneFrameOnly", Layer3, false},
        BodyCase{"SecondHeaderMisplaced", Layer3 + "x" + Layer3, false},
        BodyCase{"SecondFrameOfAnotherLayer", Layer3 + Frame("\xFF\xFD\x90\xC0", 417), false},
        BodyCase{"ReservedVersion", Frame("\xFF\xEB\x90\xC0", 417) + Layer3, false},
        BodyCase{"FreeBitRate", Frame("\xFF\xFB\x00\xC0", 417) + Layer3, false},
        BodyCase{"BadBitRate", Frame("\xFF\xFB\xF0\xC0", 417) + Layer3, false},
        BodyCase{"ReservedSampleRate", Frame("\xFF\xFB\x9C\xC0", 417) + Layer3, false}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace quillet
