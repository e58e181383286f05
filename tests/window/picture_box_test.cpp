/*
 * Tests that SetPictureBytes puts encoded picture bytes on a QLabel. A table of cases gives each
 * encoding's bytes with the expected result, and one parameterised test runs every row. Each run
 * first shows a small PNG, then loads the case's bytes and checks the label: contents scaled, a
 * pixmap or a movie present, and a running movie for GIFs.
 */
#include "runtime/qt/picture_box.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMovie>

#include "tests/support/picture_samples.h"

namespace quillet {
namespace {

using namespace testing_support;

// Saves a 16 by 16 red image in the named Qt format, giving BMP and ICO bytes without a dedicated
// sample maker.
std::string Encoded(const char* format) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// One table row: shown is both SetPictureBytes' expected return and whether anything stays on the
// label; movie says a QMovie should hold the picture.
struct PictureCase {
    const char* name;
    std::string bytes;
    bool shown;
    bool movie;
};

class PictureBoxCases : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureBoxCases, ShowsKnownPicturesStretched) {
    const PictureCase& c = GetParam();
    QLabel box;
    box.resize(120, 120);
    // Left over from an earlier picture: must go whatever comes now.
    ASSERT_TRUE(SetPictureBytes(&box, MakePng(4, 4)));
    EXPECT_EQ(SetPictureBytes(&box, c.bytes), c.shown);
    EXPECT_TRUE(box.hasScaledContents());
    bool hasPixmap = !box.pixmap().isNull();
    bool hasMovie = box.movie() != nullptr;
    // A pixmap or a movie both count as shown, so a failed load must leave neither, not even the
    // earlier 4x4 PNG.
    EXPECT_EQ(hasPixmap || hasMovie, c.shown);
    EXPECT_EQ(hasMovie, c.movie);
    if (c.movie) {
        EXPECT_EQ(box.movie()->state(), QMovie::Running);
    }
}

// The last lambda turns each row's name into its test name; truncated rows cut valid files short,
// e.g. a 64x64 PNG to its first 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureBoxCases,
    testing::Values(PictureCase{"Png", MakePng(32, 8), true, false},
                    PictureCase{"Jpeg", MakeJpeg(120, 120), true, false},
                    PictureCase{"CmykJpeg", MakeCmykJpeg(120, 120, CmykJpeg::AdobeYcck), true,
                                false},
                    PictureCase{"Webp", MakeWebp(32, 8, false), true, false},
                    PictureCase{"Gif", TinyGif(), true, true},
                    PictureCase{"AnimatedGif", AnimatedGif(), true, true},
                    PictureCase{"Bmp", Encoded("BMP"), true, false},
                    PictureCase{"Icon", Encoded("ICO"), true, false},
                    PictureCase{"TruncatedPng", MakePng(64, 64).substr(0, 100), false, false},
                    PictureCase{"TruncatedJpeg", MakeJpeg(64, 64).substr(0, 300), false, false},
                    PictureCase{"TruncatedGif", TinyGif().substr(0, 8), false, false},
                    PictureCase{"Garbage", "<html>not a picture</html>", false, false},
                    PictureCase{"Empty", "", false, false}),
    [](const auto& param) { return param.param.name; });

// The table only checks that a movie runs; this checks the animated sample is read as two frames.
TEST(PictureBox, AnimatedGifHasTwoFrames) {
    QLabel box;
    box.resize(120, 120);
    ASSERT_TRUE(SetPictureBytes(&box, AnimatedGif()));
    ASSERT_NE(box.movie(), nullptr);
    EXPECT_EQ(box.movie()->frameCount(), 2);
}

}  // namespace
}  // namespace quillet
