/*
 * Builds the announcer that song commands call when a download ends. Each call is queued to the
 * notifier's thread. There it is dropped while the main window is active; otherwise a desktop
 * notice is shown whose action reveals the song's file. The notifier is held by reference and must
 * outlive the announcer.
 */
#include "app/download_notice.h"

#include <QMetaObject>

#include "app/main_window.h"
#include "runtime/notify/desktop_notifier.h"

namespace quillet {

SongCommands::DownloadAnnouncer DownloadNotice(DesktopNotifier& notifier,
                                               std::function<bool()> windowActive,
                                               SongCommands::RevealFunction reveal) {
    return [&notifier, windowActive = std::move(windowActive), reveal = std::move(reveal)](
               const Text& summary, const Text& outcome, const Text& path) {
        // Which window is active is known only on the GUI thread.
        QMetaObject::invokeMethod(
            &notifier,
            [&notifier, windowActive, reveal, summary, outcome, path] {
                // An empty windowActive counts as inactive, so the notice is still shown.
                if (windowActive && windowActive()) return;
                std::function<void()> onAction;
                // With no reveal function or no path, the notice carries no action.
                if (reveal && !path.empty()) onAction = [reveal, path] { reveal(path); };
                notifier.Notify(summary, outcome, SongMenuLabel(&MusicClient::LocateSongFile),
                                std::move(onAction));
            },
            Qt::QueuedConnection);
    };
}

}  // namespace quillet
