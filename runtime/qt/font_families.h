#pragma once

// Whether the system has a font family, asked of fontconfig by any of the family's names.
// Qt knows a family by the name fontconfig gives in the locale's language ("文泉驿等宽微米黑"
// under zh_CN, "WenQuanYi Micro Hei Mono" under C), so comparing the family a QFont resolves
// to, or looking a name up in Qt's font database, gives an answer that depends on the locale.

class QString;

namespace quillet {

/// True when an installed font has `family` among its family names, in any language.
bool HasFontFamily(const QString& family);

}  // namespace quillet
