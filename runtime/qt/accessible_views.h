#pragma once

// What assistive technology (a screen reader, through AT-SPI) is told of the runtime's windows
// and of its report list, where Qt's own account would mislead it.

class QTableView;
class QWidget;

namespace quillet {

/// Tells assistive technology that `window`, a plain widget shown as a top-level window, is a
/// window (a frame to AT-SPI), not a filler inside one. Its name stays its caption.
void MakeAccessibleWindow(QWidget* window);

/// Gives `view`, a list that selects whole rows, an accessible table of the columns it shows:
/// a hidden column (the report list hides those of width 0) is no column of the table and its
/// cells are no children of it. A cell reads as it is drawn, with the progress figure of a
/// ProgressDelegate.
void MakeAccessibleList(QTableView* view);

}  // namespace quillet
