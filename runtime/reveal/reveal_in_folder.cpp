/*
 * Asks the desktop's file manager over the session bus to show a file with it selected, and opens
 * the file's folder instead when there is no bus or the call fails. The GBK path becomes a UTF-8
 * file URL, and the ShowItems call is sent without waiting. Its answer arrives later on the
 * calling thread through a watcher, which runs the fallback opener on error. RevealInFolderInFront
 * first obtains an activation token and only then sends the same request.
 */
#include "runtime/reveal/reveal_in_folder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <string>

#include "runtime/file_ops.h"
#include "runtime/reveal/activation_token.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

// A file manager that has not answered by then is taken as none.
constexpr int FileManagerTimeoutMs = 5000;

QString LocalPath(std::string_view path) {
    return QString::fromUtf8(GbkToUtf8(path).str());
}

}  // namespace

bool OpenContainingFolder(std::string_view path) {
    return QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(LocalPath(path)).absolutePath()));
}

bool RevealInFolder(std::string_view path, std::string_view startupId, FolderOpener openFolder) {
    if (!PathExists(path)) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the opener runs at once and its result is returned; with no opener the result
    // is false.
    if (!bus.isConnected()) return openFolder && openFolder(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(LocalPath(path)).toString(QUrl::FullyEncoded)}
         << QString::fromLatin1(startupId.data(), static_cast<qsizetype>(startupId.size()));
    // The watcher is parented to the application so it outlives this call. A call with no answer
    // within the timeout finishes as an error, which sends it to the fallback.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, FileManagerTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, file = std::string(path), openFolder = std::move(openFolder)] {
                         if (watcher->isError() && openFolder) openFolder(file);
                         watcher->deleteLater();
                     });
    return true;
}

bool RevealInFolderInFront(std::string_view path) {
    if (!PathExists(path)) return false;
    MakeActivationToken(
        [file = std::string(path)](const std::string& token) { RevealInFolder(file, token); });
    return true;
}

}  // namespace quillet
