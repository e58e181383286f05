/*
 * Writes preview pictures to files named by a hash of their bytes plus their format's extension.
 * It also tracks the one file currently shown, so replacing it or destroying the tracker removes
 * the old file. Write is static and keeps no state; Show and Shown share shown_ under the mutex.
 */
#include "app/preview_picture.h"

#include <cstdint>
#include <cstdio>

#include "runtime/file_ops.h"
#include "runtime/picture_decoding.h"

namespace quillet {
namespace {

std::string_view ExtensionOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return ".png";
        case PictureFormat::Jpeg:
            return ".jpg";
        case PictureFormat::Webp:
            return ".webp";
        case PictureFormat::Gif:
            return ".gif";
        case PictureFormat::Bmp:
            return ".bmp";
        case PictureFormat::Icon:
            return ".ico";
        // An unknown format gives an empty extension, which makes Write refuse the bytes.
        case PictureFormat::None:
            break;
    }
    return {};
}

// FNV-1a: the same name for the same bytes in every run.
std::uint64_t ContentHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

PreviewPictureFiles::~PreviewPictureFiles() {
    if (!shown_.empty()) RemoveFile(shown_);
}

Text PreviewPictureFiles::Write(std::string_view folder, std::string_view bytes) {
    const std::string_view extension = ExtensionOf(SniffPictureFormat(bytes));
    if (folder.empty() || extension.empty()) return {};
    // Sixteen hex digits plus the terminator, zero-padded: a hash of 0x1a prints as
    // "000000000000001a".
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(ContentHash(bytes)));
    const Text path = Text(folder) + "/preview-picture-" + hash + Text(extension);
    return WriteWholeFile(path, bytes) ? path : Text();
}

void PreviewPictureFiles::Show(const Text& path) {
    const std::lock_guard lock(mutex_);
    // Showing the same path again keeps its file; only a different path removes the previous one.
    if (!shown_.empty() && shown_ != path) RemoveFile(shown_);
    shown_ = path;
}

Text PreviewPictureFiles::Shown() const {
    const std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace quillet
