#pragma once

// quillet-cli's plain output: texts with their control characters made visible, so that no
// escape sequence of the service's data reaches a terminal raw and no TAB or line break inside
// a cell can shift the columns or the lines.

#include <string>
#include <string_view>

namespace quillet::cli {

/// `utf8` with "\" written as "\\", TAB as "\t", LF as "\n", CR as "\r" and every other control
/// character (U+0000 to U+001F, U+007F, U+0080 to U+009F) as "\xHH", HH being its code in
/// capital hexadecimal digits. Everything else stays as it is.
std::string EscapeControls(std::string_view utf8);

}  // namespace quillet::cli
