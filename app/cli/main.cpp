// quillet-cli: the program's commands without a display, over the headless runtime.
//
//   quillet-cli search KEYWORD
//   quillet-cli resolve KEYWORD [--row N] [--high]
//   quillet-cli download KEYWORD [--row N | --rows LIST | --all] [--jobs N] [--high]
//                                [--dir DIR] [--output TEMPLATE] [--no-tags] [--no-lyrics]
//   quillet-cli lyrics KEYWORD [--row N]
//   any of them with --json, --service HOST:PORT for every endpoint and --proxy
//   HOST:PORT (or http://HOST:PORT) for the proxy every request goes through, in place of
//   the settings' [network] proxy and the standard environment variables
//
// Arguments and output are UTF-8; messages the windows would show, and why a row failed, go to
// standard error. Plain lines escape control characters and backslashes (plain_text.h).
// Exit status: 0 done, 1 no match or a failed command, 2 usage (also an empty keyword and a
// download folder that cannot be written), 3 the search request (or the lyrics request)
// failed.

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/folder_check.h"
#include "app/cli/interrupt_watch.h"
#include "app/cli/json.h"
#include "app/cli/options.h"
#include "app/cli/plain_text.h"
#include "app/cli/progress_line.h"
#include "app/cli/row_runner.h"
#include "app/lyrics.h"
#include "app/main_window.h"
#include "app/service_settings.h"
#include "app/song_commands.h"
#include "app/song_files.h"
#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/file_ops.h"
#include "runtime/headless_runtime.h"
#include "runtime/program_folders.h"
#include "text/code_pages.h"

namespace {

using namespace quillet;
using cli::Command;
using cli::Options;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitRequestFailed = 3;

int Usage(const std::string& problem) {
    std::cerr << "quillet-cli: " << problem << "\n" << cli::UsageText();
    return ExitUsage;
}

std::string Utf8(std::string_view gbk) {
    return GbkToUtf8(gbk).str();
}

// A text for a plain line: UTF-8, its control characters escaped.
std::string Plain(std::string_view gbk) {
    return cli::EscapeControls(Utf8(gbk));
}

// The runtime's messages from `shown` on, as the windows would show them; `shown` moves past.
void PrintMessages(const HeadlessRuntime& runtime, std::size_t& shown) {
    const std::vector<HeadlessRuntime::Message> messages = runtime.Messages();
    for (; shown < messages.size(); ++shown) {
        std::cerr << Utf8("信息：") << Utf8(messages[shown].text) << "\n";
    }
    std::cerr.flush();
}

void PrintLine(std::initializer_list<std::string_view> cells) {
    std::string line;
    const char* separator = "";
    for (const std::string_view cell : cells) {
        line += separator + Plain(cell);
        separator = "\t";
    }
    std::cout << line << "\n";
}

// An address serves a download only when it holds ".mp3", as in the list.
bool Usable(const ResolveResult& resolution) {
    return resolution.outcome == ResolveOutcome::Resolved &&
           resolution.address.find(".mp3") != Text::npos;
}

// What one row came to.
struct RowResult {
    std::optional<ResolveResult> resolution;     // when the row was resolved
    std::optional<SongDownloadResult> download;  // when a download was asked for
    Text path;  // the song file to report: the one saved, or the one found there already
};

// The row's status line, in the list's GBK: the download's status, the message of a song
// found there already, or else the resolution's status.
Text StatusLine(const RowResult& result) {
    if (result.download) {
        if (result.download->outcome == DownloadOutcome::AlreadyThere) {
            return Text(AlreadyDownloadedMessage);
        }
        if (const auto text = DownloadStatusText(result.download->outcome)) return Text(*text);
    }
    if (result.resolution) return ResolveStatusText(*result.resolution);
    return Text(status::DownloadFailed);
}

// Why the row failed, on standard error.
void PrintReason(int row, const RowResult& result) {
    std::string what;
    FailureReason reason;
    if (result.download && result.download->reason.Failed() &&
        result.download->outcome != DownloadOutcome::NoAddress) {
        what = result.download->outcome == DownloadOutcome::RenameFailed
                   ? "kept under its temporary name"
                   : "download failed";
        reason = result.download->reason;
    } else if (result.resolution && result.resolution->reason.Failed()) {
        what = "no address";
        reason = result.resolution->reason;
    } else {
        return;
    }
    std::cerr << "quillet-cli: row " << row + 1 << ": " << what << ": "
              << Plain(FailureText(reason)) << "\n";
}

cli::JsonObject RowJson(const SongRecord& song, int row) {
    cli::JsonObject json;
    json.Add("row", row + 1)
        .Add("name", Utf8(song.songName))
        .Add("artist", Utf8(song.artist))
        .Add("album", Utf8(song.album))
        .Add("rid", Utf8(song.rid));
    return json;
}

void AddResolution(cli::JsonObject& json, const RowResult& result) {
    if (!result.resolution || !Usable(*result.resolution)) return;
    json.Add("address", Utf8(result.resolution->address))
        .Add("picture", Utf8(result.resolution->picture))
        .Add("size", Utf8(result.resolution->sizeText));
}

// The download folder checked before anything is fetched.
std::optional<int> CheckFolder(const Text& folder) {
    const std::string problem = cli::FolderProblem(folder);
    if (problem.empty()) return std::nullopt;
    std::cerr << "quillet-cli: cannot save songs into " << Plain(folder) << ": " << problem << "\n";
    return ExitUsage;
}

// The download thread's row, so that the progress of several downloads stays apart.
thread_local int progressKey = 0;

class CliProgram {
  public:
    CliProgram(const Options& options, cli::InterruptWatch* interrupts)
        : options_(options),
          interrupts_(interrupts),
          stop_(interrupts ? interrupts->Token() : std::stop_token()),
          runtime_(RunDirectory(), UserDesktopFolder(), nullptr, column::Count),
          client_(runtime_),
          commands_(runtime_, [this] { return client_.SaveDirectory(); }, Hosts(), {}) {}

    int Run();

  private:
    // The hosts of the settings file and the options; the remembered download folder is read
    // on the way, as the window reads it when it opens.
    ServiceHosts Hosts() {
        client_.LoadSaveDirectory();
        const ServiceHosts settings = ReadServiceHosts(client_.SettingsPath());
        ServiceHosts hosts = options_.service ? SingleHost(*options_.service) : settings;
        hosts.proxy = options_.proxy ? Text(*options_.proxy) : settings.proxy;
        // The option stands in for a setting that cannot be read.
        hosts.unreadableProxy = options_.proxy ? Text() : settings.unreadableProxy;
        return hosts;
    }
    int Search();
    int Resolve(int row);
    int Lyrics(int row);
    int DownloadOne(int row);
    int DownloadRows(const std::vector<int>& rows);
    RowResult DownloadRow(int row);
    void PrintDownload(int row, const RowResult& result);
    const SongRecord& Song(int row) const { return search_.songs[static_cast<std::size_t>(row)]; }
    int SongCount() const { return static_cast<int>(search_.songs.size()); }

    const Options& options_;
    cli::InterruptWatch* const interrupts_;
    const std::stop_token stop_;  // an interrupt: downloads end, the rest is not begun
    HeadlessRuntime runtime_;
    MusicClient client_;
    SongCommands commands_;
    SearchResult search_;
    std::size_t messagesShown_ = 0;
    std::optional<cli::ProgressLine> progress_;
};

int CliProgram::Run() {
    if (const Text& proxy = commands_.Hosts().unreadableProxy; !proxy.empty()) {
        std::cerr << "quillet-cli: [network] proxy in " << Utf8(client_.SettingsPath())
                  << " cannot be read: \"" << Utf8(proxy)
                  << "\" (HOST:PORT or http://HOST:PORT; --proxy overrides it)\n";
        return ExitUsage;
    }
    ConnectCommands(client_, commands_);
    if (options_.dir) commands_.SetSaveDirectoryOverride(Utf8ToGbk(Utf8Bytes(*options_.dir)));
    if (options_.noTags) commands_.SetSongTags(false);
    if (options_.noLyrics) commands_.SetLyrics(false);
    if (options_.output) {
        const std::string_view quality =
            options_.high ? cli::HighQualityWord : cli::StandardQualityWord;
        commands_.SetSongPathMaker(
            [output = *options_.output, quality](const Text& folder, const SongFileFields& song) {
                return PathInFolder(folder, output.Expand(song, quality));
            });
    }
    if (options_.command == Command::Download) {
        if (const std::optional<int> code = CheckFolder(commands_.SaveDirectory())) return *code;
        // A progress line only where someone watches it.
        if (isatty(STDERR_FILENO)) {
            progress_.emplace(std::cerr);
            commands_.SetDownloadProgress([this](std::int64_t bytes, std::int64_t total) {
                progress_->Update(progressKey, bytes, total);
            });
        }
    }
    runtime_.Controls().SetChecked(names::StandardQuality, !options_.high);
    runtime_.Controls().SetChecked(names::HighQuality, options_.high);
    runtime_.Controls().SetText(names::SearchBox, Utf8ToGbk(Utf8Bytes(options_.keyword)));

    if (const int code = Search(); code != ExitOk || options_.command == Command::Search) {
        return code;
    }
    std::vector<int> rows;
    if (options_.all) {
        for (int row = 0; row < SongCount(); ++row) rows.push_back(row);
    } else {
        for (const int row : options_.Batch() ? options_.rows : std::vector{options_.row}) {
            rows.push_back(row - 1);
        }
    }
    if (!rows.empty() && rows.back() >= SongCount()) {
        std::cerr << "quillet-cli: the search listed " << SongCount() << " rows, no row "
                  << rows.back() + 1 << "\n";
        return ExitFailed;
    }
    if (options_.command == Command::Resolve) return Resolve(rows.front());
    if (options_.command == Command::Lyrics) return Lyrics(rows.front());
    return options_.Batch() ? DownloadRows(rows) : DownloadOne(rows.front());
}

int CliProgram::Search() {
    const Text keyword = runtime_.Controls().GetText(names::SearchBox);
    if (keyword.empty()) {
        // The window's own answer, then how to ask.
        client_.SearchSongs();
        PrintMessages(runtime_, messagesShown_);
        std::cerr << cli::UsageText();
        return ExitUsage;
    }
    search_ = commands_.SearchSongs(keyword);
    if (search_.outcome == SearchOutcome::RequestFailed) {
        std::cerr << "quillet-cli: the search request failed: "
                  << Plain(FailureText(search_.reason)) << "\n";
        return ExitRequestFailed;
    }
    PrintMessages(runtime_, messagesShown_);
    if (options_.command == Command::Search) {
        for (int row = 0; row < SongCount(); ++row) {
            const SongRecord& song = Song(row);
            const std::string number = std::to_string(row + 1);
            if (options_.json) {
                std::cout << RowJson(song, row).Add("status", Utf8(status::Listed)).Str() << "\n";
            } else {
                PrintLine(
                    {number, song.songName, song.artist, song.album, song.rid, status::Listed});
            }
        }
    }
    return SongCount() > 0 ? ExitOk : ExitFailed;
}

int CliProgram::Resolve(int row) {
    ReportList& list = runtime_.SongList();
    list.SetSelectedRow(row);
    RowResult result;
    result.resolution = commands_.ResolveSongAddress();
    const ResolveResult& resolution = *result.resolution;
    PrintMessages(runtime_, messagesShown_);
    PrintReason(row, result);
    if (options_.json) {
        cli::JsonObject json = RowJson(Song(row), row);
        json.Add("status", Utf8(StatusLine(result)));
        AddResolution(json, result);
        std::cout << json.Str() << "\n";
    } else {
        PrintLine({StatusLine(result), resolution.picture, resolution.sizeText});
    }
    return Usable(resolution) ? ExitOk : ExitFailed;
}

// The row's lyrics as an LRC file, or as one JSON object with its lines. The lines hold no
// control character (ParseLyricsReply made them blanks), so they go out as they are.
int CliProgram::Lyrics(int row) {
    const LyricsAnswer answer = FetchLyrics(commands_.Hosts(), Song(row).rid);
    if (!answer.reached) {
        std::cerr << "quillet-cli: the lyrics request failed\n";
        return ExitRequestFailed;
    }
    if (answer.lines.empty()) {
        std::cerr << "quillet-cli: row " << row + 1 << ": the service has no lyrics for it\n";
        return ExitFailed;
    }
    if (options_.json) {
        std::vector<cli::JsonObject> lines;
        for (const TimedLine& line : answer.lines) {
            lines.push_back(cli::JsonObject().Add("ms", line.startMs).Add("text", Utf8(line.text)));
        }
        std::cout << RowJson(Song(row), row).AddList("lyrics", lines).Str() << "\n";
    } else {
        std::cout << LrcText(answer.lines);
    }
    return ExitOk;
}

void CliProgram::PrintDownload(int row, const RowResult& result) {
    if (progress_) progress_->Clear();
    PrintReason(row, result);
    std::cerr.flush();
    const Text status = StatusLine(result);
    if (options_.json) {
        cli::JsonObject json = RowJson(Song(row), row);
        json.Add("status", Utf8(status));
        AddResolution(json, result);
        if (!result.path.empty()) json.Add("path", Utf8(result.path));
        if (result.download && !result.download->lyricsPath.empty()) {
            json.Add("lyrics", Utf8(result.download->lyricsPath));
        }
        std::cout << json.Str() << "\n";
    } else {
        std::cout << Plain(status) << "\n";
        if (!result.path.empty()) std::cout << Plain(result.path) << "\n";
    }
    std::cout.flush();
    // The reader has gone (a batch piped into head): the rest would be written for nobody,
    // so the downloads under way end as on an interrupt and leave no partial file.
    if (!std::cout && interrupts_) interrupts_->Stop(SIGPIPE);
}

// One row as the window does it: resolve, then download; an existing song file is reported
// by the download command itself.
int CliProgram::DownloadOne(int row) {
    ReportList& list = runtime_.SongList();
    list.SetSelectedRow(row);
    const ReportList::RowRef ref = list.SelectedRowRef();
    RowResult result;
    result.resolution = commands_.ResolveSongAddress(ref, stop_);
    result.download = commands_.DownloadSong(ref, stop_);
    result.path = result.download->path;
    if (progress_) progress_->Clear();
    PrintMessages(runtime_, messagesShown_);
    // A song file there already: nothing fetched, the message above says so.
    if (result.download->outcome == DownloadOutcome::AlreadyThere && !options_.json) {
        return ExitFailed;
    }
    PrintDownload(row, result);
    return result.download->outcome == DownloadOutcome::Downloaded ? ExitOk : ExitFailed;
}

// A row of a batch: a song already in the folder is not fetched again.
RowResult CliProgram::DownloadRow(int row) {
    const ReportList::RowRef ref{runtime_.SongList().CurrentShape().generation, row};
    const Text songPath = commands_.SongPath(commands_.SaveDirectory(), ref);
    RowResult result;
    if (PathExists(songPath)) {
        result.download = SongDownloadResult{.outcome = DownloadOutcome::AlreadyThere};
        result.path = songPath;
        return result;
    }
    if (stop_.stop_requested()) {
        result.download = SongDownloadResult{
            .outcome = DownloadOutcome::Stopped,
            .reason = {.kind = FailureReason::Kind::Stopped},
        };
        return result;
    }
    progressKey = row;
    result.resolution = commands_.ResolveSongAddress(ref, stop_);
    if (!Usable(*result.resolution)) return result;
    result.download = commands_.DownloadSong(ref, stop_);
    // Two rows of the same song: while one downloads, the other ends "already downloading";
    // one that starts after it finds the file there.
    result.path = result.download->outcome == DownloadOutcome::AlreadyThere ? songPath
                                                                            : result.download->path;
    return result;
}

int CliProgram::DownloadRows(const std::vector<int>& rows) {
    std::vector<RowResult> results(rows.size());
    bool allWell = true;
    cli::RunInOrder(
        static_cast<int>(rows.size()), options_.jobs,
        [&](int index) {
            results[static_cast<std::size_t>(index)] =
                DownloadRow(rows[static_cast<std::size_t>(index)]);
        },
        [&](int index) {
            const RowResult& result = results[static_cast<std::size_t>(index)];
            const DownloadOutcome outcome =
                result.download ? result.download->outcome : DownloadOutcome::Failed;
            allWell = allWell && (outcome == DownloadOutcome::AlreadyThere ||
                                  outcome == DownloadOutcome::Downloaded);
            PrintDownload(rows[static_cast<std::size_t>(index)], result);
        });
    if (progress_) progress_->Clear();
    PrintMessages(runtime_, messagesShown_);
    return allWell ? ExitOk : ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<std::string> problem = cli::ParseArguments(argc, argv, options)) {
        return Usage(*problem);
    }
    if (options.help) {
        std::cout << "quillet-cli: search, resolve and download songs without a display\n"
                  << cli::UsageText();
        return ExitOk;
    }
    if (options.version) {
        std::cout << "quillet-cli " << QUILLET_VERSION << "\n";
        return ExitOk;
    }
    // Before any thread starts, so that every thread leaves the signals to the watch.
    std::optional<cli::InterruptWatch> interrupts;
    if (options.command == Command::Download) interrupts.emplace();
    int code = ExitOk;
    {
        CliProgram program(options, interrupts ? &*interrupts : nullptr);
        code = program.Run();
    }
    if (interrupts && interrupts->Signal() != 0) return 128 + interrupts->Signal();
    return code;
}
