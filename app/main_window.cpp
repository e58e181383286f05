/*
 * Implements the main window's presenter. BindMainWindow ties the window's events to its methods.
 * Show loads the window, whose Created event then reads the save folder from the settings file.
 * Searches and row commands forward to the hooks in commands_; row commands run on a worker for
 * the row fixed at click time. The save folder sits in a LockedText, read from any thread through
 * SaveDirectory while the GUI thread changes it.
 */
#include "app/main_window.h"

#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/ini_file.h"
#include "runtime/program_folders.h"

namespace quillet {

MusicClient::MusicClient(Runtime& runtime) : runtime_(runtime) {}

void MusicClient::BindMainWindow() {
    // Every handler captures this, so the client must outlive the window's event handlers.
    runtime_.SetEventHandler(names::MainWindow, ControlEvent::Created,
                             [this](int) { LoadSaveDirectory(); });
    runtime_.SetEventHandler(names::SearchBox, ControlEvent::FocusGained,
                             [this](int) { OnSearchFocus(); });
    runtime_.SetEventHandler(names::SearchBox, ControlEvent::KeyPressed,
                             [this](int key) { OnSearchKey(key); });
    runtime_.SetEventHandler(names::SearchButton, ControlEvent::Clicked,
                             [this](int) { SearchSongs(); });
    runtime_.SetEventHandler(names::HighQuality, ControlEvent::Clicked,
                             [this](int) { OnHighQualityClick(); });
    runtime_.SetEventHandler(names::SongList, ControlEvent::LeftClick,
                             [this](int) { OnListLeftClick(); });
    runtime_.SetEventHandler(names::SongList, ControlEvent::RightClick,
                             [this](int) { OnListRightClick(); });
}

bool MusicClient::Show() {
    return runtime_.LoadWindow(MainWindowSpec);
}

Text MusicClient::SettingsPath() const {
    return ConfigFolder(runtime_.RunDirectory()) + "/" + Text(SettingsFileName);
}

void MusicClient::SetSaveDirectory(std::string_view folder) {
    saveDirectory_.Set(folder);
    runtime_.Controls().SetText(names::SaveFolderBox, folder);
}

void MusicClient::LoadSaveDirectory() {
    Text desktop = runtime_.DesktopFolder();
    // Section "a", key "a" holds the folder. A missing key defaults to the desktop, and an empty
    // stored value falls back to it in the next line.
    Text folder = ReadIniValue(SettingsPath(), "a", "a", desktop);
    SetSaveDirectory(folder.empty() ? desktop : folder);
}

void MusicClient::ChangeSaveDirectory() {
    Text folder = runtime_.ChooseFolder(FolderDialogTitle, SaveDirectory());
    // An empty choice resets to the desktop folder, and that folder is also what gets written
    // below.
    if (folder.empty()) folder = runtime_.DesktopFolder();
    SetSaveDirectory(folder);
    // The settings folder of an installed copy is made on this first write; a failed write
    // leaves the choice for this run only.
    MakeParentFolders(SettingsPath());
    WriteIniValue(SettingsPath(), "a", "a", folder);
}

void MusicClient::SearchSongs() {
    Text keyword = runtime_.Controls().GetText(names::SearchBox);
    if (keyword.empty()) {
        runtime_.ShowMessage(EmptyKeywordMessage, MessageInformation);
        return;
    }
    if (commands_.searchSongs) commands_.searchSongs(keyword);
}

void MusicClient::OnSearchFocus() {
    // Gaining focus clears whatever the search box held.
    runtime_.Controls().SetText(names::SearchBox, "");
}

void MusicClient::OnSearchKey(int keyCode) {
    if (keyCode == KeyEnter) SearchSongs();
}

void MusicClient::OnHighQualityClick() {
    runtime_.ShowMessage(QualityMessage, MessageInformation);
}

void MusicClient::OnListLeftClick() {
    StartRowCommand(commands_.resolveSongAddress, status::ResolveFailed);
}

void MusicClient::StartDownload() {
    StartRowCommand(commands_.downloadSong, status::DownloadFailed);
}

void MusicClient::StartRowCommand(const Commands::RowCommand& command,
                                  std::string_view failedStatus) {
    ReportList& list = runtime_.SongList();
    // The row is fixed here on the GUI thread before the worker starts. The command then acts on
    // this row even if the selection moves.
    const ReportList::RowRef row = list.SelectedRowRef();
    // The command and row are copied into the worker, so it does not depend on the caller's
    // reference once this returns.
    const bool started = runtime_.StartWorker([command, row](std::stop_token stop) {
        if (command) command(row, stop);
    });
    // This status is set only when no worker could start; failures inside the command are left to
    // the command.
    if (!started) list.SetCell(row, column::Status, failedStatus);
}

void MusicClient::OnListRightClick() {
    std::vector<MenuItem> items;
    for (const SongMenuItem& item : SongMenu) {
        std::function<void()> handler;
        // Separator items (null run) get an empty handler.
        if (item.run) handler = [this, run = item.run] { (this->*run)(); };
        items.push_back({Text(item.label), std::move(handler)});
    }
    runtime_.ShowPopupMenu(std::move(items));
}

void MusicClient::OpenPreview() {
    if (commands_.openPreview) commands_.openPreview();
}

void MusicClient::CopySongAddress() {
    if (commands_.copySongAddress) commands_.copySongAddress();
}

void MusicClient::LocateSongFile() {
    if (commands_.locateSongFile) commands_.locateSongFile();
}

void MusicClient::Exit() {
    // Only the save folder is emptied here.
    saveDirectory_.Set("");
}

}  // namespace quillet
