// Picture decoding: PNG, JPEG and WebP by libpng, libjpeg and libwebp, the other formats by Qt.

#include "fuzz/fuzz_input.h"
#include "runtime/picture_decoding.h"

#if defined(QUILLET_FUZZ_QT)
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#endif

using namespace quillet;
using quillet::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DecodedPicture picture;
    bool ok = false;
    // Only the three sniffed formats reach DecodePicture; every other input goes to Qt when built
    // with QUILLET_FUZZ_QT and is otherwise dropped unchecked.
    switch (SniffPictureFormat(bytes)) {
        case PictureFormat::Png:
        case PictureFormat::Jpeg:
        case PictureFormat::Webp:
            ok = DecodePicture(bytes, picture);
            break;
        default: {
#if defined(QUILLET_FUZZ_QT)
            // Qt's allocation limit is counted in megabytes, so 256 caps one decoded image at 256
            // MB and keeps huge declared sizes from exhausting the fuzzer's memory.
            QImageReader::setAllocationLimit(256);
            const QImage image = QImage::fromData(
                QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
            Check(image.isNull() || (image.width() > 0 && image.height() > 0),
                  "a picture has pixels");
#endif
            return 0;
        }
    }
    if (!ok) {
        // A refusal must leave no pixels and no size behind, not a half-filled picture.
        Check(picture.rgba.empty() && picture.width == 0, "a refused picture leaves nothing");
        return 0;
    }
    // Both sides are widened before multiplying, so 65536 by 65536 gives 4294967296 instead of
    // wrapping in 32 bits, and the limit check sees the true count.
    const auto pixels =
        static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height);
    Check(picture.width > 0 && picture.height > 0, "a picture has pixels");
    Check(pixels <= MaxPicturePixels, "the pixel limit holds");
    // A 2 by 3 picture, for example, must carry exactly 24 bytes.
    Check(picture.rgba.size() == pixels * 4, "four bytes a pixel");
    return 0;
}
