/*
 * Implements a runtime without windows that records what the program asks of its interface
 * (captions, pictures, browser addresses, lyrics, now-playing songs, menus, messages, clipboard
 * text) in maps and lists, so tests and benchmarks can read them back. Every member takes mutex_,
 * so calls may come from worker threads. Event handlers are kept by control name and event;
 * LoadWindow and Fire copy a handler under the lock and call it only after releasing it, so the
 * handler may call back into the runtime. Folder dialogs answer from a queue filled in advance
 * with QueueFolderAnswer.
 */
#include "runtime/headless_runtime.h"

#include "runtime/picture_decoding.h"
#include "text/code_pages.h"

namespace quillet {

HeadlessRuntime::HeadlessRuntime(Text runDirectory, Text desktopFolder, std::ostream* messageStream,
                                 int listColumns)
    : runDirectory_(std::move(runDirectory)),
      desktop_(std::move(desktopFolder)),
      messageStream_(messageStream),
      list_(listColumns) {}

namespace {

// An absent key yields an empty Text, which callers cannot tell apart from a stored empty value.
Text Lookup(const std::map<std::string, Text, std::less<>>& values, std::string_view key) {
    auto it = values.find(key);
    return it == values.end() ? Text() : it->second;
}

}  // namespace

bool HeadlessRuntime::LoadWindow(const WindowSpec& description) {
    const std::string_view window = description.name;
    std::function<void(int)> created;
    {
        std::lock_guard lock(mutex_);
        // A window already loaded returns true at once, so its Created handler runs only on the
        // first load.
        for (const Text& open : loadedWindows_) {
            if (open == window) return true;  // open already: only raised
        }
        loadedWindows_.emplace_back(window);
        auto it = handlers_.find({std::string(window), ControlEvent::Created});
        if (it != handlers_.end()) created = it->second;
    }
    // Created gets argument 0 and runs outside the lock.
    if (created) created(0);
    return true;
}

void HeadlessRuntime::SetEventHandler(std::string_view control, ControlEvent event,
                                      std::function<void(int)> handler) {
    std::lock_guard lock(mutex_);
    handlers_[{std::string(control), event}] = std::move(handler);
}

bool HeadlessRuntime::Fire(std::string_view control, ControlEvent event, int argument) {
    std::function<void(int)> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find({std::string(control), event});
        // A registered but empty handler counts as none, so Fire returns false just as for an
        // unregistered pair.
        if (it == handlers_.end() || !it->second) return false;
        handler = it->second;
    }
    handler(argument);
    return true;
}

void HeadlessRuntime::SetCaption(std::string_view window, std::string_view caption) {
    std::lock_guard lock(mutex_);
    captions_[std::string(window)] = UpToNul(caption);
}

void HeadlessRuntime::SetPicture(std::string_view control, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    pictures_[std::string(control)] = bytes;
}

std::function<void()> HeadlessRuntime::PreparePicture(std::string_view control,
                                                      std::string_view bytes) {
    // Bytes of no known format give a no-op, and the control keeps its previous picture. Otherwise
    // the bytes are copied into the closure because the view may not outlive this call; the
    // closure also holds this, so the runtime must outlive it.
    if (SniffPictureFormat(bytes) == PictureFormat::None) return [] {};
    return [this, name = std::string(control), copy = Bytes(bytes)] { SetPicture(name, copy); };
}

void HeadlessRuntime::SetBrowserAddress(std::string_view control, std::string_view address) {
    std::lock_guard lock(mutex_);
    addresses_[std::string(control)] = UpToNul(address);
    // A new address drops the lyrics stored for that control, so BrowserLyrics reads empty until
    // lyrics are set again.
    lyrics_.erase(std::string(control));
}

void HeadlessRuntime::SetBrowserLyrics(std::string_view control, TimedLines lyrics) {
    std::lock_guard lock(mutex_);
    lyrics_[std::string(control)] = std::move(lyrics);
}

void HeadlessRuntime::SetNowPlaying(std::string_view browserControl, const NowPlaying& song) {
    std::lock_guard lock(mutex_);
    nowPlaying_[std::string(browserControl)] = song;
}

void HeadlessRuntime::ShowPopupMenu(std::vector<MenuItem> items) {
    std::lock_guard lock(mutex_);
    lastMenu_ = std::move(items);
}

std::vector<Text> HeadlessRuntime::LoadedWindows() const {
    std::lock_guard lock(mutex_);
    return loadedWindows_;
}

Text HeadlessRuntime::Caption(std::string_view window) const {
    std::lock_guard lock(mutex_);
    return Lookup(captions_, window);
}

Bytes HeadlessRuntime::Picture(std::string_view control) const {
    std::lock_guard lock(mutex_);
    return Lookup(pictures_, control);
}

Text HeadlessRuntime::BrowserAddress(std::string_view control) const {
    std::lock_guard lock(mutex_);
    return Lookup(addresses_, control);
}

TimedLines HeadlessRuntime::BrowserLyrics(std::string_view control) const {
    std::lock_guard lock(mutex_);
    const auto found = lyrics_.find(control);
    return found == lyrics_.end() ? TimedLines() : found->second;
}

NowPlaying HeadlessRuntime::NowPlayingOf(std::string_view browserControl) const {
    std::lock_guard lock(mutex_);
    auto it = nowPlaying_.find(browserControl);
    return it == nowPlaying_.end() ? NowPlaying() : it->second;
}

std::vector<MenuItem> HeadlessRuntime::LastMenu() const {
    std::lock_guard lock(mutex_);
    return lastMenu_;
}

void HeadlessRuntime::ShowMessage(std::string_view text, int flags) {
    std::lock_guard lock(mutex_);
    messages_.push_back({Text(UpToNul(text)), flags});
    // Every message is recorded; it is also written out only when a stream was given at
    // construction, and the stream is flushed each time.
    if (messageStream_) {
        *messageStream_ << GbkToUtf8("信息：") << GbkToUtf8(UpToNul(text)) << '\n';
        messageStream_->flush();
    }
}

Text HeadlessRuntime::ChooseFolder(std::string_view title, std::string_view) {
    std::lock_guard lock(mutex_);
    folderTitles_.emplace_back(UpToNul(title));
    // With no answer queued, the dialog counts as cancelled and returns an empty folder, though
    // its title is still recorded.
    if (folderAnswers_.empty()) return {};
    // Answers are used in the order they were queued, one per call.
    Text answer = folderAnswers_.front();
    folderAnswers_.pop_front();
    return answer;
}

void HeadlessRuntime::SetClipboardText(std::string_view text) {
    std::lock_guard lock(mutex_);
    clipboard_ = UpToNul(text);
}

void HeadlessRuntime::QueueFolderAnswer(std::string_view folder) {
    std::lock_guard lock(mutex_);
    folderAnswers_.emplace_back(folder);
}

std::vector<HeadlessRuntime::Message> HeadlessRuntime::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Text> HeadlessRuntime::FolderDialogTitles() const {
    std::lock_guard lock(mutex_);
    return folderTitles_;
}

Text HeadlessRuntime::ClipboardText() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

}  // namespace quillet
