/*
 * Yields the theme's icon for a name, else one built from the compiled pictures named after it.
 */
#include "runtime/qt/program_icon.h"

#include <QDir>
#include <QFileInfo>

namespace quillet {

QIcon ProgramIcon(const QString& name) {
    QIcon compiled;
    const QDir folder(QStringLiteral(":/icons"));
    for (const QFileInfo& picture :
         folder.entryInfoList({name + QStringLiteral("-*")}, QDir::Files)) {
        // Each picture adds one size for QIcon to choose among.
        compiled.addFile(picture.filePath());
    }
    return QIcon::fromTheme(name, compiled);
}

}  // namespace quillet
