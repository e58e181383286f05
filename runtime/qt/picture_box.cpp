/*
 * Turns picture bytes into something a QLabel can show, and shows it. PreparePictureBytes sniffs
 * the format and decodes still pictures into a QImage, or keeps GIF bytes for a QMovie.
 * ShowPreparedPicture then replaces the label's old content on the GUI thread, and SetPictureBytes
 * empties the label and does both steps in one call. A failed decode leaves PreparedPicture empty,
 * which ShowPreparedPicture reports as false.
 */
#include "runtime/qt/picture_box.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPixmap>

#include "runtime/picture_decoding.h"

namespace quillet {
namespace {

// The movie is detached from the label before it is released, and is deleted later rather than at
// once.
void Clear(QLabel* box) {
    if (QMovie* old = box->movie()) {
        box->setMovie(nullptr);
        old->deleteLater();
    }
    box->clear();
}

QImage FromDecoded(const DecodedPicture& picture) {
    // The QImage only wraps the decoder's buffer, with rows of width*4 bytes (a 10-pixel row is 40
    // bytes), so it is copied before picture goes away.
    QImage image(picture.rgba.data(), picture.width, picture.height, picture.width * 4,
                 QImage::Format_RGBA8888);
    return image.copy();  // own the pixels
}

}  // namespace

PreparedPicture PreparePictureBytes(std::string_view bytes) {
    PreparedPicture prepared;
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // An unknown format falls to None, which leaves both members empty.
    switch (SniffPictureFormat(bytes)) {
        case PictureFormat::Png:
        case PictureFormat::Jpeg:
        case PictureFormat::Webp: {
            DecodedPicture picture;
            if (DecodePicture(bytes, picture)) prepared.image = FromDecoded(picture);
            break;
        }
        case PictureFormat::Gif:
            prepared.gif = data;
            break;
        case PictureFormat::Bmp:
            prepared.image.loadFromData(data, "BMP");
            break;
        case PictureFormat::Icon:
            prepared.image.loadFromData(data, "ICO");
            break;
        case PictureFormat::None:
            break;
    }
    return prepared;
}

bool ShowPreparedPicture(QLabel* box, const PreparedPicture& picture) {
    if (!box) return false;
    if (!picture.gif.isEmpty()) {
        // The buffer is moved under the movie so it is deleted with it; the movie is owned by the
        // box.
        auto* buffer = new QBuffer;
        buffer->setData(picture.gif);
        auto* movie = new QMovie(buffer, "gif", box);
        buffer->setParent(movie);
        // A broken GIF is discarded before Clear, so the box keeps whatever it was showing.
        if (!movie->isValid() || movie->frameCount() == 0) {
            delete movie;
            return false;
        }
        Clear(box);
        box->setScaledContents(true);
        // The label stretches the movie's frames to its own size.
        movie->setScaledSize(box->size());
        box->setMovie(movie);
        movie->start();
        return true;
    }
    // An empty prepared picture leaves the box untouched.
    if (picture.image.isNull()) return false;
    Clear(box);
    box->setScaledContents(true);
    box->setPixmap(QPixmap::fromImage(picture.image));
    return true;
}

bool SetPictureBytes(QLabel* box, std::string_view bytes) {
    if (!box) return false;
    // Cleared first, so bytes that show nothing leave the box empty rather than still showing the
    // old picture.
    Clear(box);
    box->setScaledContents(true);
    return ShowPreparedPicture(box, PreparePictureBytes(bytes));
}

}  // namespace quillet
