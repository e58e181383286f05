#pragma once

// The token that lets a window another program opens on our behalf (the file manager showing
// a song) come to the front, past the window manager's focus-stealing prevention.

#include <functional>
#include <string>

namespace quillet {

/// Makes a token and hands it to `done` on the calling thread, the GUI thread, possibly
/// before this returns. Under X11 it is a startup id "quillet-<pid>-<host>-_TIME<time>" with
/// the X server's current time (asked of the server without waiting for it); elsewhere it is
/// empty: under Wayland, Qt 6.4 offers no public way to ask the compositor for an
/// xdg-activation token.
void MakeActivationToken(std::function<void(const std::string& token)> done);

/// The startup id for an X server time.
std::string StartupId(unsigned long serverTime);

}  // namespace quillet
