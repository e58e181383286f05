#pragma once

// The program's icon for its windows, on any desktop: the icon theme's where the theme has
// one, else the pictures compiled into the program, so that a copy run from anywhere has it.

#include <QIcon>
#include <QString>

namespace quillet {

/// The icon `name` of the icon theme; where the theme has none, the pictures compiled into the
/// program as resources under ":/icons/", one per size, named `name`, "-" and anything (as
/// "io.example.App-48.png").
QIcon ProgramIcon(const QString& name);

}  // namespace quillet
