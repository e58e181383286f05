#pragma once

// --output: a song file's path inside the download folder, written as a template such as
// "{artist}/{album}/{title}.mp3".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/song_files.h"

namespace quillet::cli {

/// The words {quality} stands for.
inline constexpr std::string_view StandardQualityWord = "standard";
inline constexpr std::string_view HighQualityWord = "high";

class OutputTemplate {
  public:
    enum class Field { Artist, Title, Album, Rid, Row, Quality };
    /// Literal text (GBK, no "/") or a field.
    struct Piece {
        std::optional<Field> field;
        Text text;
    };
    /// The pieces between two "/" of the template.
    using Component = std::vector<Piece>;

    /// Reads a template (UTF-8): fields in braces, "{{" and "}}" for literal braces, "/" between
    /// folders. Yields the problem (UTF-8) when it names an unknown field, leaves a brace
    /// unbalanced, is absolute, or has an empty, "." or ".." folder.
    static std::optional<std::string> Parse(std::string_view utf8, OutputTemplate& result);

    /// The song's path relative to the download folder (GBK). Each field's value is cleaned as
    /// a file name's part (FileNamePart); a component that comes out empty, "." or ".." becomes
    /// "_", so that no service data leaves the folder; ".mp3" ends the file name (appended
    /// when missing), and every component is shortened to fit a file name, the file name
    /// keeping its ".mp3".
    Text Expand(const SongFileFields& song, std::string_view quality) const;

    const std::vector<Component>& Components() const { return components_; }

  private:
    std::vector<Component> components_;
};

}  // namespace quillet::cli
