#pragma once

// The picture the preview shows, as a file the desktop's media controls can show too. Each
// file is named by its content, so that a new picture gets a new name (the desktop keeps
// pictures by name); the one shown before is removed when another takes its place.

#include <mutex>
#include <string_view>

#include "text/text_types.h"

namespace quillet {

class PreviewPictureFiles {
  public:
    PreviewPictureFiles() = default;
    /// Removes the file shown.
    ~PreviewPictureFiles();
    PreviewPictureFiles(const PreviewPictureFiles&) = delete;
    PreviewPictureFiles& operator=(const PreviewPictureFiles&) = delete;

    /// Writes picture `bytes` into `folder` as "preview-picture-" + a hash of them + the
    /// extension of their format; its path, or empty when the bytes are no picture or the file
    /// cannot be written. Any thread.
    static Text Write(std::string_view folder, std::string_view bytes);
    /// Makes `path` (from Write, or empty for none) the file shown, removing the one before.
    void Show(const Text& path);
    /// The file shown, empty for none.
    Text Shown() const;

  private:
    mutable std::mutex mutex_;
    Text shown_;
};

}  // namespace quillet
