/*
 * Builds small test pictures in memory: PNG and WebP from RGBA pixels, baseline, progressive and
 * CMYK JPEGs through one libjpeg helper, and GIFs from fixed bytes. Every generated picture shows
 * the same pattern, left half red and right half blue, so decoders of different formats can be
 * checked against one another. PNG and WebP encoder failures throw std::runtime_error. Each
 * function returns the encoded file as a string of bytes.
 */
#include "tests/support/picture_samples.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <cstdio>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace quillet::testing_support {
namespace {

// channels is 3 for RGB or 4 for opaque RGBA. With width 5, width/2 is 2, so columns 0 and 1 are
// red and columns 2 to 4 blue; an odd width puts the extra column on the blue side.
std::vector<unsigned char> Pixels(int width, int height, int channels) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[static_cast<std::size_t>((y * width + x) * channels)];
            bool left = x < width / 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 255;
            if (channels == 4) p[3] = 255;
        }
    }
    return pixels;
}

}  // namespace

std::string MakePng(int width, int height) {
    png_image image;
    // libpng's simplified API needs the struct zeroed, with only the version, size and format
    // fields set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels = Pixels(width, height, 4);
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the size needed, and the second writes into
    // a buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("png size");
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("png write");
    }
    // The string is trimmed to the size the write actually used.
    out.resize(size);
    return out;
}

namespace {

// A JPEG of `components` bytes a pixel in the colour space `in`, at quality 90; `configure`
// sets what differs from libjpeg's defaults, `row` gives each line's pixels.
std::string CompressJpeg(int width, int height, int components, J_COLOR_SPACE in,
                         const std::function<void(jpeg_compress_struct&)>& configure,
                         const std::function<JSAMPROW(JDIMENSION line)>& row) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // libjpeg's standard error manager exits the process on a fatal error, so this helper has no
    // failure return.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself, and it is released with free once copied
    // into the string.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = in;
    // The defaults depend on in_color_space, so it must be set first. configure runs afterwards so
    // the defaults do not undo its settings.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    configure(info);
    jpeg_start_compress(&info, TRUE);
    // One scanline is written per call, using whatever row returns for next_scanline.
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row(info.next_scanline);
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

// scans: 0 for a baseline picture, 1 for libjpeg's usual progression, 2 for one scan per
// coefficient of each component (190 scans).
std::string EncodeJpeg(int width, int height, int scans) {
    // The scan script lives outside the lambda because info.scan_info points into it until
    // compression ends inside CompressJpeg.
    std::vector<jpeg_scan_info> script;
    std::vector<unsigned char> pixels = Pixels(width, height, 3);
    return CompressJpeg(
        width, height, 3, JCS_RGB,
        [&](jpeg_compress_struct& info) {
            if (scans == 1) jpeg_simple_progression(&info);
            if (scans == 2) {
                // The first scan carries the DC coefficient of all three components together. Each
                // component then gets one scan per AC coefficient 1 to 63, giving 1 + 3 × 63 = 190
                // scans.
                script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
                for (int component = 0; component < 3; ++component) {
                    for (int k = 1; k < 64; ++k) {
                        script.push_back({1, {component, 0, 0, 0}, k, k, 0, 0});
                    }
                }
                info.scan_info = script.data();
                info.num_scans = static_cast<int>(script.size());
            }
        },
        [&](JDIMENSION line) { return &pixels[line * static_cast<std::size_t>(width) * 3]; });
}

}  // namespace

std::string MakeJpeg(int width, int height) {
    return EncodeJpeg(width, height, 0);
}

std::string MakeProgressiveJpeg(int width, int height, bool scanPerCoefficient) {
    return EncodeJpeg(width, height, scanPerCoefficient ? 2 : 1);
}

std::string MakeCmykJpeg(int width, int height, CmykJpeg kind) {
    // Red is magenta and yellow ink, blue is cyan and magenta; Adobe stores 255 - ink.
    const unsigned char ink = kind == CmykJpeg::Plain ? 255 : 0;
    const unsigned char none = 255 - ink;
    // One row serves every line, since the pattern changes only across x.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        unsigned char* p = &row[static_cast<std::size_t>(x) * 4];
        // The channels are C, M, Y and K: the left half gets magenta and yellow ink, the right
        // half cyan and magenta, and neither half gets black.
        p[0] = left ? none : ink;
        p[1] = ink;
        p[2] = left ? ink : none;
        p[3] = none;
    }
    return CompressJpeg(
        width, height, 4, JCS_CMYK,
        [kind](jpeg_compress_struct& info) {
            // AdobeYcck stores the data as YCCK, and Plain also turns off the Adobe marker.
            jpeg_set_colorspace(&info, kind == CmykJpeg::AdobeYcck ? JCS_YCCK : JCS_CMYK);
            if (kind == CmykJpeg::Plain) info.write_Adobe_marker = FALSE;
        },
        [&](JDIMENSION) { return row.data(); });
}

std::string MakeWebp(int width, int height, bool lossless) {
    std::vector<unsigned char> pixels = Pixels(width, height, 4);
    std::uint8_t* encoded = nullptr;
    // The stride is width*4 bytes, and lossy output uses quality 90.
    const std::size_t size =
        lossless ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &encoded)
                 : WebPEncodeRGBA(pixels.data(), width, height, width * 4, 90, &encoded);
    // Both encoders return 0 on failure.
    if (size == 0) throw std::runtime_error("webp write");
    std::string out(reinterpret_cast<char*>(encoded), size);
    // The buffer comes from libwebp and must be released with WebPFree.
    WebPFree(encoded);
    return out;
}

std::string TinyGif() {
    static const unsigned char gif[] = {
        'G',  'I', 'F',  '8',  '9', 'a',  1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
        0xFF, 0,   0,    0,    0,   0xFF,                          // red, blue
        0x2C, 0,   0,    0,    0,   1,    0, 1, 0, 0,              // image descriptor
        2,    2,   0x44, 0x01, 0,                                  // LZW data: one pixel 0
        0x3B};
    // sizeof covers the whole array, so the string keeps every byte, zeros included.
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

std::string AnimatedGif() {
    // Lengths are given explicitly because the bytes contain zeros that would otherwise end each
    // string early.
    std::string out("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13);
    out += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    // Loop for ever.
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // The two frames differ only in their pixel data.
    for (int frame = 0; frame < 2; ++frame) {
        out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // 100 ms per frame
        out += std::string("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
        // 4 pixels of colour `frame`, min code size 2, a clear code before each pixel so
        // that every code stays 3 bits wide: clear, c, clear, c, clear, c, clear, c, end.
        out += frame == 0 ? std::string("\x02\x04\x04\x41\x10\x05\x00", 7)
                          : std::string("\x02\x04\x0C\xC3\x30\x05\x00", 7);
    }
    out += '\x3B';
    return out;
}

}  // namespace quillet::testing_support
