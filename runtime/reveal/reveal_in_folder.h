#pragma once

#include <functional>
#include <string_view>

namespace quillet {

/// Opens the folder that holds a file (GBK path) with the desktop's default handler; false
/// when that cannot be started.
bool OpenContainingFolder(std::string_view path);

using FolderOpener = std::function<bool(std::string_view path)>;

/// Asks the desktop's file manager to show the file (GBK path) with it selected: the
/// freedesktop FileManager1 ShowItems call on the session bus, carrying `startupId` so that
/// the file manager's window may come to the front. Returns at once, true when the file
/// exists and was asked for; the answer comes later, on the calling thread (which runs an
/// event loop), and when the file manager fails or no file manager answers, `openFolder` opens
/// the folder instead. Without a session bus the folder is opened at once. False when the file
/// does not exist.
bool RevealInFolder(std::string_view path, std::string_view startupId = {},
                    FolderOpener openFolder = OpenContainingFolder);

/// RevealInFolder with an activation token made for this request (MakeActivationToken), so
/// that a file manager that runs already comes to the front. GUI thread.
bool RevealInFolderInFront(std::string_view path);

}  // namespace quillet
