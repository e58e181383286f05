/*
 * Turns an --output template into a list of path components, each a list of pieces that are either
 * literal text or a song field, and expands that list into one song's path. Parse reads the UTF-8
 * template left to right, gathering literal bytes until a field, a "/" or the end closes them.
 * Literal text is converted to GBK and cleaned once, at parse time. Parse writes `result` only
 * when the whole template is accepted, so a failed parse leaves it as it was. Expand then fills
 * each field from the song, cleans it and fits every component to a file name.
 */
#include "app/cli/output_template.h"

#include <array>
#include <utility>

#include "text/code_pages.h"

namespace quillet::cli {
namespace {

using Field = OutputTemplate::Field;

// The order here is the order KnownFields lists the fields in the unknown-field message.
constexpr std::array<std::pair<std::string_view, Field>, 6> FieldNames = {{
    {"artist", Field::Artist},
    {"title", Field::Title},
    {"album", Field::Album},
    {"rid", Field::Rid},
    {"row", Field::Row},
    {"quality", Field::Quality},
}};

constexpr std::string_view SongSuffix = ".mp3";

// A linear search over the six names; an unknown name, the empty one of "{}" included, gives
// nothing.
std::optional<Field> FieldNamed(std::string_view name) {
    for (const auto& [fieldName, field] : FieldNames) {
        if (fieldName == name) return field;
    }
    return std::nullopt;
}

std::string KnownFields() {
    std::string known;
    for (const auto& [fieldName, field] : FieldNames) {
        known += (known.empty() ? "{" : " {") + std::string(fieldName) + "}";
    }
    return known;
}

// Raw values; Expand cleans them as file-name parts. The row is counted from 0 in `song` and shown
// from 1, so row 0 expands to "1".
Text FieldValue(Field field, const SongFileFields& song, std::string_view quality) {
    switch (field) {
        case Field::Artist:
            return song.artist;
        case Field::Title:
            return song.songName;
        case Field::Album:
            return song.album;
        case Field::Rid:
            return song.rid;
        case Field::Row:
            return std::to_string(song.row + 1);
        case Field::Quality:
            return Text(quality);
    }
    return {};
}

bool IsDotName(std::string_view name) {
    return name == "." || name == "..";
}

}  // namespace

std::optional<std::string> OutputTemplate::Parse(std::string_view utf8, OutputTemplate& result) {
    if (utf8.empty()) return "--output needs a template such as '{artist} - {title}'";
    if (utf8.front() == '/') {
        return "--output names a path inside the download folder; it may not start with \"/\"";
    }
    // Starts with one component, so a template without "/" is a single file name.
    std::vector<Component> components(1);
    std::string literal;  // UTF-8 text since the last piece
    // Closes the pending literal as one GBK piece, cleaned as a file-name part; nothing is added
    // when no literal is pending.
    const auto endLiteral = [&] {
        if (literal.empty()) return;
        components.back().push_back(
            {.field = std::nullopt, .text = FileNamePart(Utf8ToGbk(Utf8Bytes(literal)))});
        literal.clear();
    };
    const auto endComponent = [&]() -> std::optional<std::string> {
        // Only a component made of literal text alone is checked for "." or "..", so "{artist}.."
        // passes because it holds a field.
        const bool onlyLiteral = literal.size() > 0 && components.back().empty();
        if (components.back().empty() && literal.empty()) {
            return "--output has an empty folder name (\"//\" or a \"/\" at the end)";
        }
        if (onlyLiteral && IsDotName(literal)) {
            return "--output may not hold \".\" or \"..\" as a folder";
        }
        endLiteral();
        return std::nullopt;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const char next = i + 1 < utf8.size() ? utf8[i + 1] : '\0';
        // Doubled braces are tested first: "{{x}}" yields the literal "{x}" and never reaches the
        // field branch.
        if ((c == '{' && next == '{') || (c == '}' && next == '}')) {
            literal += c;
            ++i;
        } else if (c == '{') {
            // An open brace before the close, as in "{a{b}", is rejected. When no further "{"
            // exists, `open` is npos, larger than any `close`, so it does not trigger.
            const std::size_t close = utf8.find('}', i + 1);
            const std::size_t open = utf8.find('{', i + 1);
            if (close == std::string_view::npos || open < close) {
                return "--output has a \"{\" without its \"}\" (write {{ for a brace)";
            }
            const std::string_view name = utf8.substr(i + 1, close - i - 1);
            const std::optional<Field> field = FieldNamed(name);
            if (!field) {
                return "--output names an unknown field {" + std::string(name) +
                       "}; the fields are " + KnownFields();
            }
            endLiteral();
            components.back().push_back({.field = field, .text = {}});
            // The loop's increment then steps past the "}".
            i = close;
        } else if (c == '}') {
            return "--output has a \"}\" without its \"{\" (write }} for a brace)";
        } else if (c == '/') {
            // The finished component is checked before a new one starts, so "a//b" fails here.
            if (std::optional<std::string> problem = endComponent()) return problem;
            components.emplace_back();
        } else {
            literal += c;
        }
    }
    // The last component is checked too, which rejects a template ending in "/".
    if (std::optional<std::string> problem = endComponent()) return problem;
    result.components_ = std::move(components);
    return std::nullopt;
}

Text OutputTemplate::Expand(const SongFileFields& song, std::string_view quality) const {
    Text path;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Text name;
        for (const Piece& piece : components_[i]) {
            name +=
                piece.field ? FileNamePart(FieldValue(*piece.field, song, quality)) : piece.text;
        }
        if (i + 1 < components_.size()) {
            // A folder the service's data made empty, "." or "..".
            if (name.empty() || IsDotName(name)) name = "_";
            path += FittedFileName(name) + "/";
        } else {
            // A trailing ".mp3" is dropped, and FittedFileName adds it back after shortening.
            // "{title}.mp3" with title "x" gives "x.mp3", and a name of just ".mp3" becomes
            // "_.mp3".
            if (name.ends_with(SongSuffix)) name.resize(name.size() - SongSuffix.size());
            if (name.empty()) name = "_";
            path += FittedFileName(name, SongSuffix);
        }
    }
    return path;
}

}  // namespace quillet::cli
