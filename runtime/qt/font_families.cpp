#include "runtime/qt/font_families.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QString>

namespace quillet {

bool HasFontFamily(const QString& family) {
    if (family.isEmpty()) return false;
    const QByteArray name = family.toUtf8();  // fontconfig's names are UTF-8
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<const char*>(nullptr));
    // A listed font matches when any of its family names equals the pattern's.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace quillet
