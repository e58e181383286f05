#pragma once

// Top-level windows of one size: a frame with the system menu, a minimise and a close button
// and no maximise button, and a minimum size equal to the maximum size, which tells the window
// manager (WM_NORMAL_HINTS on X11) or the compositor (xdg_toplevel min and max size on
// Wayland) that the window cannot be resized.
//
// Something may still maximise such a window or make it fill the screen: the frame Qt draws
// itself on Wayland always has a maximise button, and a program may ask. The window then goes
// back to its size. A Wayland compositor ends the connection of a client whose maximised
// window does not take the size it was given, so there the window takes that size until the
// compositor has taken the request back.

class QWidget;

namespace quillet {

/// Makes `window` (a top-level widget, not shown yet) a fixed-size window at its current size.
void MakeFixedSizeWindow(QWidget* window);

}  // namespace quillet
