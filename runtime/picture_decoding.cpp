#include "runtime/picture_decoding.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <webp/decode.h>
#include <cstdio>

#include <csetjmp>
#include <cstring>

namespace quillet {

PictureFormat SniffPictureFormat(std::string_view bytes) {
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
    if (starts("\xFF\xD8\xFF")) return PictureFormat::Jpeg;
    // A RIFF header too short to name its form is no WebP picture (and must not be read past).
    if (starts("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
        return PictureFormat::Webp;
    }
    if (starts("GIF87a") || starts("GIF89a")) return PictureFormat::Gif;
    if (starts("BM")) return PictureFormat::Bmp;
    if (starts(std::string_view("\0\0\1\0", 4))) return PictureFormat::Icon;
    return PictureFormat::None;
}

namespace {

bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to
// the decoder with the message swallowed, so damaged data can never end the process.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool cutOff;
};

void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
    // A warning of data ending early: libjpeg would fill the rest with grey; we refuse it.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<JpegErrorManager*>(info->err)->cutOff = true;
    }
}

// Called by libjpeg while it reads the file; ends the decode once the scans read pass the limit.
void JpegProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans) {
        JpegErrorExit(info);
    }
}

// Turns a row of CMYK pixels into RGBA in place. Adobe's programs store CMYK inverted (0 is
// full ink) and mark their files with an APP14 marker; other files store ink as it is.
void CmykToRgba(std::uint8_t* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Each of R, G, B is what its ink and the black leave of the light.
        row[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        row[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        row[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        row[3] = 255;
    }
}

// Everything between setjmp and a longjmp is plain C data, so the jump skips no destructor
// and leaves no half-changed C++ object behind; `picture` lives in the caller.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, DecodedPicture* picture) {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegErrorExit;
    error.base.emit_message = JpegMessage;
    error.cutOff = false;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Four-component pictures (print files, often from Adobe's programs) come out as CMYK
    // and are turned into RGB row by row; the rest come out as RGB directly.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 4;
    picture->width = static_cast<int>(info.output_width);
    picture->height = static_cast<int>(info.output_height);
    picture->rgba.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height && !error.cutOff) {
        JSAMPROW row = picture->rgba.data() + stride * info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) == 1 && cmyk) {
            CmykToRgba(row, info.output_width, info.saw_Adobe_marker);
        }
    }
    if (!error.cutOff) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !error.cutOff;
}

}  // namespace

bool DecodePicture(std::string_view bytes, DecodedPicture& picture) {
    switch (SniffPictureFormat(bytes)) {
        case PictureFormat::Png:
            return DecodePng(bytes, picture);
        case PictureFormat::Jpeg:
            return DecodeJpeg(bytes, picture);
        case PictureFormat::Webp:
            return DecodeWebp(bytes, picture);
        default:
            picture = {};
            return false;
    }
}

bool DecodePng(std::string_view bytes, DecodedPicture& picture) {
    picture = {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        picture = {};
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return true;
}

bool DecodeJpeg(std::string_view bytes, DecodedPicture& picture) {
    picture = {};
    if (bytes.empty()) return false;
    bool ok = DecodeJpegInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()), &picture);
    if (!ok) picture = {};
    return ok;
}

bool DecodeWebp(std::string_view bytes, DecodedPicture& picture) {
    picture = {};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The header alone tells the size, so an oversized picture costs nothing to refuse.
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return false;
    if (features.has_animation || features.width < 0 || features.height < 0 ||
        !SizeAllowed(static_cast<std::uint64_t>(features.width),
                     static_cast<std::uint64_t>(features.height))) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(features.width) * 4;
    picture.rgba.resize(stride * static_cast<std::size_t>(features.height));
    if (!WebPDecodeRGBAInto(data, bytes.size(), picture.rgba.data(), picture.rgba.size(),
                            static_cast<int>(stride))) {
        picture = {};
        return false;
    }
    picture.width = features.width;
    picture.height = features.height;
    return true;
}

}  // namespace quillet
