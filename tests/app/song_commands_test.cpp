/*
 * Drives SongCommands end to end over the headless runtime. Each test searches, selects a row and
 * resolves its address, then downloads, previews, copies or locates. It checks the list's cells,
 * marks, notes and messages, the files in the save folder and the requests the service heard. Most
 * tests run against the service process, whose behaviour is switched with SetMode or its /__song
 * controls; others point a SongCommands at a ScriptedHttpServer that answers each connection with
 * a prepared reply. A download reads the address a resolution left in the status cell, and a
 * failed download replaces that text, so tests resolve again before each new download.
 */
#include "app/song_commands.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <tuple>

#include "app/lyrics.h"
#include "app/main_window.h"
#include "app/placeholder_picture.h"
#include "app/service_settings.h"
#include "app/song_list.h"
#include "app/texts.h"
#include "runtime/file_ops.h"
#include "runtime/headless_runtime.h"
#include "tests/support/fake_clock.h"
#include "tests/support/standin_process.h"
#include "tests/support/temp_dir.h"
#include "tests/web/scripted_http_server.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::StandinProcess;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// 3.5 × 1048576 bytes, so the size column reads 3.5MB for the standard file and 7MB for the
// doubled high-quality one.
constexpr std::int64_t SongBytes = 3670016;  // "3.5MB"; the high-quality file is twice that

// The UTF-8 bytes of a UTF-8 literal as a plain string.
std::string U(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The commands over the headless runtime, against a stand-in service of their own.
class SongCommandsTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the service and both folders exist before the
    // runtime takes runDir_'s path, and the client and commands come after the runtime they use.
    // The save folder is asked of the client on each call, and a reveal is only recorded in
    // revealed_.
    SongCommandsTest()
        : service_({"--song-bytes", std::to_string(SongBytes)}),
          runtime_(runDir_.Path().string(), "/nonexistent-desktop/", nullptr, column::Count),
          client_(runtime_),
          commands_(
              runtime_, [this] { return client_.SaveDirectory(); }, SingleHost(service_.HostPort()),
              [this](const Text& path) {
                  revealed_.push_back(path);
                  return true;
              }) {
        // The settings file must name the save folder before LoadSaveDirectory reads it; standard
        // quality is checked so resolutions ask for the /resource/ file rather than /resource/hq/.
        WriteFileBytes(runDir_.File("yyst.ini"), "[a]\r\na=" + saveDir_.Path().string() + "\r\n");
        client_.LoadSaveDirectory();
        ConnectCommands(client_, commands_);
        runtime_.Controls().SetChecked(names::StandardQuality, true);
    }

    void Search(const Text& keyword) {
        runtime_.Controls().SetText(names::SearchBox, keyword);
        client_.SearchSongs();
    }
    void SearchAndResolve(const Text& keyword, int row = 0) {
        Search(keyword);
        List().SetSelectedRow(row);
        commands_.ResolveSongAddress();
    }
    ReportList& List() { return runtime_.SongList(); }
    Text Cell(int row, int column) { return List().Cell(row, column); }
    std::vector<Text> MessageTexts() {
        std::vector<Text> texts;
        for (const auto& message : runtime_.Messages()) texts.push_back(message.text);
        return texts;
    }
    std::string Host() { return service_.HostPort(); }
    // Names are turned into GBK and sorted, so they compare with the GBK texts the commands
    // produce whatever order the directory lists them in.
    std::vector<std::string> SavedFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(saveDir_.Path())) {
            names.push_back(Utf8ToGbk(Utf8Bytes(entry.path().filename().string())));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    StandinProcess service_;
    TempDir runDir_, saveDir_;
    HeadlessRuntime runtime_;
    MusicClient client_;
    SongCommands commands_;
    std::vector<Text> revealed_;
};

// What a download of the first song leaves: the song and its lyrics.
const std::vector<std::string> SongAndLyrics = {"微笑乐队 - 让我们一起微笑吧.lrc",
                                                "微笑乐队 - 让我们一起微笑吧.mp3"};

// The length of the ID3v2 tag a file starts with (header and syncsafe size), 0 without one.
std::size_t Id3v2Length(const std::string& file) {
    // Bytes 6 to 9 hold the size in seven bits each: for 00 00 02 01 that is 2 << 7 | 1 = 257, and
    // adding the 10-byte header gives 267.
    if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) return 0;
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i)
        size = size << 7 | (static_cast<unsigned char>(file[i]) & 0x7Fu);
    return size + 10;
}

TEST_F(SongCommandsTest, SearchListsCleanedRows) {
    ASSERT_FALSE(Host().empty());
    Search("微笑");
    ASSERT_EQ(List().RowCount(), 2);
    // Columns 0 to 5 are the number, song name, artist, album, rid and the status text a fresh row
    // starts with.
    const std::vector<Text> first = {"1",        "让我们一起微笑吧", "微笑乐队",
                                     "微笑专辑", "MUSIC_1001",       "   点击召唤地址"};
    for (int column = 0; column < 6; ++column) EXPECT_EQ(Cell(0, column), first[column]);
    EXPECT_EQ(Cell(1, column::Number), "2");
    // The parsed texts hold the last row's values.
    EXPECT_EQ(commands_.ParsedSongName(), "微笑的海");
    EXPECT_EQ(commands_.ParsedArtist(), "微笑乐队");
    EXPECT_EQ(commands_.ParsedAlbum(), "海边");

    // A second search replaces the rows, and the cells show the names cleaned exactly as the reply
    // reader cleans them, with no message raised.
    Search("甲");
    ASSERT_EQ(List().RowCount(), 1);
    EXPECT_EQ(Cell(0, column::SongName), "A B  C ");
    EXPECT_EQ(Cell(0, column::Artist), "甲、乙");
    EXPECT_EQ(Cell(0, column::Album), "a/b ");
    EXPECT_EQ(commands_.ParsedSongName(), "A B  C ");
    EXPECT_EQ(commands_.ParsedArtist(), "甲、乙");
    EXPECT_EQ(commands_.ParsedAlbum(), "a/b ");
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(SongCommandsTest, SearchWithoutHitsEmptiesTheList) {
    Search("微笑");
    // Only the second search meets no match, so the test also shows that the earlier rows are
    // cleared rather than kept, with a single NoSongsMessage.
    service_.SetMode("nomatch");
    Search("微笑");
    EXPECT_EQ(List().RowCount(), 0);
    EXPECT_EQ(MessageTexts(), std::vector<Text>{Text(NoSongsMessage)});
}

TEST_F(SongCommandsTest, ResolvesBothQualities) {
    SearchAndResolve("微笑");
    EXPECT_EQ(Cell(0, column::Status), "http://" + Host() + "/resource/MUSIC_1001.mp3");
    EXPECT_EQ(Cell(0, column::ArtistPicture), "http://" + Host() + "/pic/MUSIC_1001.jpg");
    EXPECT_EQ(Cell(0, column::Size), "3.5MB");

    // Unchecking standard quality and resolving the same row again switches to the /resource/hq/
    // file, whose size is twice SongBytes.
    runtime_.Controls().SetChecked(names::StandardQuality, false);
    commands_.ResolveSongAddress();
    EXPECT_EQ(Cell(0, column::Status), "http://" + Host() + "/resource/hq/MUSIC_1001.mp3");
    EXPECT_EQ(Cell(0, column::Size), "7MB");
}

TEST_F(SongCommandsTest, UnusableRepliesFailTheResolution) {
    struct Case {
        const char* mode;
        bool standard;
    };
    // Each case searches in normal mode first, so only the resolution meets the unusable reply; on
    // failure the size cell stays empty.
    for (const Case c : {Case{"nomp3", true}, Case{"nomarker", true}, Case{"emptyconvert", false},
                         Case{"drop", true}}) {
        service_.SetMode("normal");
        Search("夏日");
        service_.SetMode(c.mode);
        runtime_.Controls().SetChecked(names::StandardQuality, c.standard);
        List().SetSelectedRow(0);
        commands_.ResolveSongAddress();
        EXPECT_EQ(Cell(0, column::Status), status::ResolveFailed) << c.mode;
        EXPECT_EQ(Cell(0, column::Size), "") << c.mode;
    }
}

// What the commands hand back, apart from the cells: the outcome and why it failed.
TEST_F(SongCommandsTest, SearchResultTellsAFailedRequestFromNoMatch) {
    const SearchResult listed = commands_.SearchSongs("微笑");
    EXPECT_EQ(listed.outcome, SearchOutcome::Listed);
    ASSERT_EQ(listed.songs.size(), 2u);
    EXPECT_EQ(listed.songs[1].rid, "MUSIC_1006");
    EXPECT_EQ(listed.songs[1].songName, Cell(1, column::SongName));

    // NoMatch carries a reason that is not Failed, which is how it differs from RequestFailed.
    service_.SetMode("nomatch");
    const SearchResult none = commands_.SearchSongs("微笑");
    EXPECT_EQ(none.outcome, SearchOutcome::NoMatch);
    EXPECT_FALSE(none.reason.Failed());
}

// A server that answers with an error status: the status is the reason, and a search tells
// it from a reply that lists nothing.
TEST_F(SongCommandsTest, ErrorStatusIsTheReason) {
    const std::string search = service_.Get("/webmusic/getsjplayinfo?key=%E5%BE%AE%E7%AC%91");
    const std::string unavailable = test::HttpReply("HTTP/1.1 503 Service Unavailable", "", "");
    // The scripted server answers connections in order: the first search gets 503, the second gets
    // the service's real search reply, and the resolution's first request gets 503 again.
    test::ScriptedHttpServer server(
        std::vector<test::ScriptedReply>{{.bytes = unavailable},
                                         {.bytes = test::HttpReply("HTTP/1.1 200 OK", "", search)},
                                         {.bytes = unavailable}});
    SongCommands commands(runtime_, [this] { return client_.SaveDirectory(); },
                          SingleHost("127.0.0.1:" + std::to_string(server.Port())), {});

    const SearchResult failed = commands.SearchSongs("微笑");
    EXPECT_EQ(failed.outcome, SearchOutcome::RequestFailed);
    EXPECT_EQ(failed.reason.kind, FailureReason::Kind::HttpStatus);
    EXPECT_EQ(FailureText(failed.reason), "HTTP status 503");
    EXPECT_TRUE(failed.songs.empty());

    ASSERT_EQ(commands.SearchSongs("微笑").outcome, SearchOutcome::Listed);
    List().SetSelectedRow(0);
    const ResolveResult resolution = commands.ResolveSongAddress();
    EXPECT_EQ(resolution.outcome, ResolveOutcome::Failed);
    EXPECT_EQ(resolution.reason.kind, FailureReason::Kind::HttpStatus);
    EXPECT_EQ(resolution.reason.httpStatus, 503);
    EXPECT_EQ(Cell(0, column::Status), status::ResolveFailed);
}

// A reply cut short, stalled after its headers or without a byte is a failed request, told
// apart from one that lists nothing; the window shows the same message for all of them.
TEST_F(SongCommandsTest, SearchReplyCutShortIsAFailedRequest) {
    // The header promises 100 bytes; each row sends fewer or none, or pauses 120 seconds before
    // the rest.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    struct Row {
        const char* name;
        test::ScriptedReply reply;
        FailureReason::Kind kind;
    };
    const Row rows[] = {
        {"closed without the body", {.bytes = head}, FailureReason::Kind::Request},
        {"stalled after the headers",
         {.bytes = head, .pause = std::chrono::seconds(120), .rest = "x"},
         FailureReason::Kind::Request},
        {"cut inside a record",
         {.bytes = head + "try {var jsondata={'abslist':[{'rid':'MUSIC_1','songName':'a"},
         FailureReason::Kind::Request},
        {"without a byte",
         {.bytes = test::HttpReply("HTTP/1.1 200 OK", "", "")},
         FailureReason::Kind::EmptyBody},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScriptedHttpServer server(std::vector<test::ScriptedReply>{row.reply});
        SongCommands commands(runtime_, [this] { return client_.SaveDirectory(); },
                              SingleHost("127.0.0.1:" + std::to_string(server.Port())), {});
        testing_support::FakeClock clock;
        // The search runs while the fake clock moves forward, so the stalled reply fails without a
        // real two-minute wait.
        const SearchResult result = testing_support::WhileTimePasses(
            clock, [&] { return commands.SearchSongs("微笑"); }, std::chrono::seconds(1));
        EXPECT_EQ(result.outcome, SearchOutcome::RequestFailed);
        EXPECT_EQ(result.reason.kind, row.kind);
        EXPECT_EQ(List().RowCount(), 0);
        ASSERT_FALSE(MessageTexts().empty());
        EXPECT_EQ(MessageTexts().back(), NoSongsMessage);
    }
}

// A NUL inside the first song's name costs that row; the row after it is listed.
TEST_F(SongCommandsTest, NulInTheReplyCostsOnlyItsRecord) {
    std::string reply = service_.Get("/webmusic/getsjplayinfo?key=%E5%BE%AE%E7%AC%91");
    // "songName':'" is 11 bytes, so name + 11 is the value's first byte and name + 12 puts the NUL
    // one byte into the first song name.
    const std::size_t name = reply.find("songName':'");
    ASSERT_NE(name, std::string::npos);
    reply.insert(name + 12, 1, '\0');
    // The first record is lost, and the second, MUSIC_1006, becomes row 0.
    test::ScriptedHttpServer server(test::HttpReply("HTTP/1.1 200 OK", "", reply));
    SongCommands commands(runtime_, [this] { return client_.SaveDirectory(); },
                          SingleHost("127.0.0.1:" + std::to_string(server.Port())), {});
    const SearchResult result = commands.SearchSongs("微笑");
    EXPECT_EQ(result.outcome, SearchOutcome::Listed);
    ASSERT_EQ(List().RowCount(), 1);
    EXPECT_EQ(Cell(0, column::Rid), "MUSIC_1006");
    EXPECT_EQ(Cell(0, column::SongName), "微笑的海");
}

// Names GBK cannot hold go the whole road as themselves: the keyword to the service, the list,
// the file name and the tags. Before, both Korean songs were saved as "    -    .mp3".
TEST_F(SongCommandsTest, NamesOutsideGbkKeepThemFromSearchToTags) {
    // From here on the service sends songs without a tag, so every tag read back below was written
    // by the download.
    service_.Get("/__song?untagged=1");
    struct Row {
        std::u8string_view keyword, name, artist, album;
    };
    const Row rows[] = {
        {u8"사랑해", u8"사랑해", u8"아이유", u8"꽃갈피"},
        {u8"방탄소년단", u8"봄날", u8"방탄소년단", u8"You Never Walk Alone"},
        {u8"Björk", u8"Jóga", u8"Björk", u8"Homogenic"},
        {u8"ｺｺﾛ", u8"ｺｺﾛ 🎵", u8"初音ミク", u8"ボカロ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(U(row.name));
        // The keyword is handed over as GBK Text; the cells, the saved path and the tag fields are
        // compared in UTF-8 with the row's names.
        SearchAndResolve(Utf8ToGbk(Utf8Bytes(U(row.keyword))));
        ASSERT_EQ(List().RowCount(), 1);
        EXPECT_EQ(GbkToUtf8(Cell(0, column::SongName)), U(row.name));
        EXPECT_EQ(GbkToUtf8(Cell(0, column::Artist)), U(row.artist));
        EXPECT_EQ(GbkToUtf8(Cell(0, column::Album)), U(row.album));

        const Text saved = commands_.DownloadSong().path;
        EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
        const std::string file =
            (saveDir_.Path() / (U(row.artist) + " - " + U(row.name) + ".mp3")).string();
        EXPECT_EQ(GbkToUtf8(saved), file);
        TagLib::MPEG::File song(file.c_str());
        ASSERT_TRUE(song.isValid());
        ASSERT_NE(song.ID3v2Tag(), nullptr);
        EXPECT_EQ(song.ID3v2Tag()->title().to8Bit(true), U(row.name));
        EXPECT_EQ(song.ID3v2Tag()->artist().to8Bit(true), U(row.artist));
        EXPECT_EQ(song.ID3v2Tag()->album().to8Bit(true), U(row.album));
    }
    // The songs, and the lyrics of the two that have them, in their own script.
    EXPECT_EQ(SavedFiles().size(), std::size(rows) + 2);
    // The lyrics file sits beside the song under the same artist - name stem with .lrc, its lines
    // in UTF-8.
    EXPECT_EQ(ReadFileBytes((saveDir_.Path() / U(u8"아이유 - 사랑해.lrc")).string()),
              U(u8"[00:01.00]사랑해요\n[00:04.20]안녕\n"));
}

TEST_F(SongCommandsTest, ResolveResultSaysWhy) {
    struct Case {
        const char* mode;
        bool standard;
        ResolveOutcome outcome;
        FailureReason::Kind kind;
    };
    // Each kind of failure maps to one reason kind, and the status cell shows what
    // ResolveStatusText makes of the result, whether an address or a failure text.
    const Case cases[] = {
        {"normal", true, ResolveOutcome::Resolved, FailureReason::Kind::None},
        {"nomp3", true, ResolveOutcome::Failed, FailureReason::Kind::NoSong},
        {"nomarker", true, ResolveOutcome::Failed, FailureReason::Kind::NoAddress},
        {"emptyconvert", false, ResolveOutcome::Failed, FailureReason::Kind::NoAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        service_.SetMode("normal");
        Search("夏日");
        service_.SetMode(c.mode);
        runtime_.Controls().SetChecked(names::StandardQuality, c.standard);
        List().SetSelectedRow(0);
        const ResolveResult result = commands_.ResolveSongAddress();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reason.kind, c.kind);
        EXPECT_EQ(Cell(0, column::Status), ResolveStatusText(result));
        // A resolved row reports the standard-quality address, the picture it put in its cell, and
        // the size both as text and as SongBytes.
        if (c.outcome == ResolveOutcome::Resolved) {
            EXPECT_EQ(result.address, "http://" + Host() + "/resource/MUSIC_1002.mp3");
            EXPECT_EQ(result.picture, Cell(0, column::ArtistPicture));
            EXPECT_EQ(result.sizeText, "3.5MB");
            EXPECT_EQ(result.sizeBytes, SongBytes);
        } else {
            EXPECT_EQ(result.address, "");
        }
    }
}

TEST_F(SongCommandsTest, DownloadResultSaysWhy) {
    using Kind = FailureReason::Kind;
    // An unresolved row and a stopped download fetch nothing.
    Search("微笑");
    List().SetSelectedRow(0);
    // With no address in the status cell nothing is requested: the outcome is NoAddress and the
    // address is empty.
    const SongDownloadResult unresolved = commands_.DownloadSong();
    EXPECT_EQ(unresolved.outcome, DownloadOutcome::NoAddress);
    EXPECT_EQ(unresolved.address, "");
    commands_.ResolveSongAddress();
    // The token is stopped before the call, so the download ends as Stopped even though the row is
    // now resolved.
    std::stop_source stop;
    stop.request_stop();
    const SongDownloadResult stopped =
        commands_.DownloadSong(List().SelectedRowRef(), stop.get_token());
    EXPECT_EQ(stopped.outcome, DownloadOutcome::Stopped);
    EXPECT_EQ(stopped.reason.kind, Kind::Stopped);

    struct Case {
        const char* mode;
        DownloadOutcome outcome;
        Kind kind;
        long httpStatus;
    };
    // The cases run in order: a 404, a connection dropped after a 200 status, a download, then the
    // same song again, found AlreadyThere only because the third case saved it.
    const Case cases[] = {
        {"song404", DownloadOutcome::Failed, Kind::HttpStatus, 404},
        {"drop", DownloadOutcome::Failed, Kind::Transfer, 200},
        {"normal", DownloadOutcome::Downloaded, Kind::None, 0},
        {"normal", DownloadOutcome::AlreadyThere, Kind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A failed download replaces the address in the status cell, so each case resolves again
        // and reads the address before switching mode.
        commands_.ResolveSongAddress();
        const Text address = Cell(0, column::Status);
        service_.SetMode(c.mode);
        const SongDownloadResult result = commands_.DownloadSong();
        service_.SetMode("normal");
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reason.kind, c.kind);
        EXPECT_EQ(result.reason.httpStatus, c.httpStatus);
        // Only a fetch reports the address it used, and the path is set only when the song was
        // saved.
        const bool fetched = c.outcome != DownloadOutcome::AlreadyThere;
        EXPECT_EQ(result.address, fetched ? address : "");
        EXPECT_EQ(result.path, c.outcome == DownloadOutcome::Downloaded
                                   ? saveDir_.File("微笑乐队 - 让我们一起微笑吧.mp3")
                                   : "");
    }
}

TEST_F(SongCommandsTest, DownloadSavesTheServedBytesOnce) {
    SearchAndResolve("微笑");
    const Text address = Cell(0, column::Status);
    const Text saved = commands_.DownloadSong().path;
    EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
    EXPECT_EQ(saved, saveDir_.File("微笑乐队 - 让我们一起微笑吧.mp3"));
    // The saved file carries a tag the served file may lack, so only the audio after each ID3v2
    // tag is compared, by size and hash.
    EXPECT_EQ(testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(ReadFileBytes(GbkToUtf8(saved).str()))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1001.mp3"))));
    EXPECT_EQ(SavedFiles(), SongAndLyrics);

    // Resolved again, the same song is not fetched twice.
    commands_.ResolveSongAddress();
    // The second call returns an empty path and leaves the address in the status cell instead of a
    // download status.
    EXPECT_TRUE(commands_.DownloadSong().path.empty());
    EXPECT_EQ(MessageTexts(), std::vector<Text>{Text(AlreadyDownloadedMessage)});
    EXPECT_EQ(Cell(0, column::Status), address);
}

TEST_F(SongCommandsTest, FailedDownloadsLeaveNoFile) {
    // Both failures leave DownloadFailed and an empty folder; the mode goes back to normal at the
    // end of each round so the next search and resolution succeed.
    for (const char* mode : {"song404", "drop"}) {
        SearchAndResolve("微笑");
        service_.SetMode(mode);
        EXPECT_TRUE(commands_.DownloadSong().path.empty());
        EXPECT_EQ(Cell(0, column::Status), status::DownloadFailed) << mode;
        EXPECT_TRUE(SavedFiles().empty()) << mode;
        // The cell keeps its text; why it failed is the row's note (the cell's tooltip).
        EXPECT_EQ(List().Note(0),
                  mode == std::string("song404") ? "HTTP status 404" : "connection interrupted")
            << mode;
        service_.SetMode("normal");
    }
    SearchAndResolve("微笑");
    EXPECT_EQ(List().Note(0), "");  // a new command starts without the old reason
    // A row that was never resolved asks for its address first.
    Search("夏日");
    List().SetSelectedRow(0);
    commands_.DownloadSong();
    EXPECT_EQ(MessageTexts().back(), NeedAddressMessage);
    // A download refused for want of an address leaves the row's status as Listed.
    EXPECT_EQ(Cell(0, column::Status), status::Listed);
}

// Bodies a server sends with a success status that are no song: nothing is saved, and the
// real song can still be downloaded afterwards.
TEST_F(SongCommandsTest, BodiesThatAreNoSongLeaveNoFile) {
    using Kind = FailureReason::Kind;
    // HTML and gzip bodies served with a success status fail as NotAudio, and an empty body as
    // EmptyBody.
    const std::pair<const char*, Kind> cases[] = {
        {"htmlsong", Kind::NotAudio},
        {"gzipsong", Kind::NotAudio},
        {"emptysong", Kind::EmptyBody},
    };
    for (const auto& [mode, kind] : cases) {
        SCOPED_TRACE(mode);
        SearchAndResolve("微笑");
        service_.SetMode(mode);
        const SongDownloadResult result = commands_.DownloadSong();
        service_.SetMode("normal");
        EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
        EXPECT_EQ(result.reason.kind, kind);
        EXPECT_EQ(result.path, "");
        EXPECT_EQ(Cell(0, column::Status), status::DownloadFailed);
        EXPECT_TRUE(SavedFiles().empty());
    }
    EXPECT_EQ(FailureText({.kind = Kind::NotAudio}), "not MPEG audio");
    // After three refused bodies the same row downloads normally.
    SearchAndResolve("微笑");
    EXPECT_EQ(commands_.DownloadSong().outcome, DownloadOutcome::Downloaded);
}

// A song whose announced length is more than the disk holds fails before a byte is written.
TEST_F(SongCommandsTest, SongBeyondTheFreeSpaceFailsAsDiskFull) {
    SearchAndResolve("微笑");
    const FreeBytesCall saved = CurrentFreeBytesCall();
    // The free-space call is replaced for this one download: 16 blocks of 4096 bytes give 65,536
    // bytes against 3,670,016 announced, so the download fails before writing. The real call is
    // put back straight after, so later downloads see the real free space.
    CurrentFreeBytesCall() = [](int, struct statvfs* info) {
        *info = {};
        info->f_frsize = 4096;
        info->f_bavail = 16;  // 64 KB for a song of 3.5 MB
        return 0;
    };
    const SongDownloadResult result = commands_.DownloadSong();
    CurrentFreeBytesCall() = saved;
    EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
    EXPECT_EQ(result.reason.kind, FailureReason::Kind::Transfer);
    EXPECT_EQ(result.reason.transfer, TransferError::DiskFull);
    EXPECT_EQ(FailureText(result.reason), "disk full");
    EXPECT_EQ(Cell(0, column::Status), status::DownloadFailed);
    EXPECT_TRUE(SavedFiles().empty());
}

// A second download of a song that is downloading (the row resolved again meanwhile) ends at
// once and leaves the first one's file alone: the song is saved whole.
TEST_F(SongCommandsTest, SecondDownloadOfADownloadingSongEndsAtOnce) {
    SearchAndResolve("微笑");
    const Text address = Cell(0, column::Status);
    // The download first writes to a file named after the rid in the save folder; it appears as
    // bytes arrive.
    const std::string temporary = saveDir_.File("MUSIC_1001.mp3");
    service_.Get("/__song?rate=" + std::to_string(SongBytes));  // about a second
    std::optional<SongDownloadResult> first;
    std::atomic<bool> firstDone{false};
    // The first download runs on its own thread while the main thread waits, at most ten seconds,
    // until the temporary file exists and holds some bytes.
    std::thread worker([&] {
        first = commands_.DownloadSong();
        firstDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!std::filesystem::exists(temporary) || std::filesystem::file_size(temporary) == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(std::filesystem::exists(temporary));

    // The second download must find an address in the status cell, which the first one has
    // overwritten with its own status.
    List().SetCell(0, column::Status, address);  // what a left click puts back
    const SongDownloadResult second = commands_.DownloadSong();
    // Both values are read before join, so they describe the moment the second download returned
    // rather than after the first ended.
    const bool firstStillRuns = !firstDone;
    const bool fileStillThere = std::filesystem::exists(temporary);
    worker.join();
    // Lifts the rate limit again for any later request to the service.
    service_.Get("/__song?rate=0");

    EXPECT_EQ(second.outcome, DownloadOutcome::Failed);
    EXPECT_EQ(second.reason.kind, FailureReason::Kind::AlreadyDownloading);
    EXPECT_EQ(FailureText(second.reason), "already downloading");
    EXPECT_EQ(second.path, "");
    EXPECT_TRUE(firstStillRuns);
    EXPECT_TRUE(fileStillThere);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->outcome, DownloadOutcome::Downloaded);
    EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
    EXPECT_EQ(testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(ReadFileBytes(GbkToUtf8(first->path).str()))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1001.mp3"))));
    EXPECT_EQ(SavedFiles(), SongAndLyrics);
}

// A name too long for a file name is saved under its shortened name, not the rid's, and
// tagged there.
TEST_F(SongCommandsTest, LongNameIsSavedShortened) {
    service_.Get("/__song?untagged=1");
    SearchAndResolve("长名");
    const SongDownloadResult result = commands_.DownloadSong();
    EXPECT_EQ(result.outcome, DownloadOutcome::Downloaded);
    EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
    ASSERT_EQ(SavedFiles().size(), 1u);
    // The name is at most 255 bytes in UTF-8, starts with the artist and " - 长长", and ends in
    // .mp3; rfind from position 0 returning 0 is a prefix test.
    const std::string name = SavedFiles().front();
    EXPECT_EQ(saveDir_.File(name), result.path);
    EXPECT_LE(GbkToUtf8(name).size(), 255u);
    EXPECT_EQ(name.rfind(Cell(0, column::Artist) + " - 长长", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
    EXPECT_TRUE(List().Marked(0));
    EXPECT_GT(Id3v2Length(ReadFileBytes(GbkToUtf8(result.path).str())), 0u);
}

// Tagged files a killed run left half-written go when the next download uses the folder.
TEST_F(SongCommandsTest, DownloadClearsTheTaggingLitterOfKilledRuns) {
    // A file of the form name.mp3.tagging.suffix is removed, while notes.tagging.txt, not of that
    // form, stays.
    const std::string litter = GbkToUtf8(saveDir_.File("歌手 - 歌.mp3.tagging.Ab12Cd")).str();
    WriteFileBytes(litter, "half a tagged song");
    WriteFileBytes(saveDir_.File("notes.tagging.txt"), "kept");
    SearchAndResolve("微笑");
    commands_.DownloadSong();
    EXPECT_FALSE(std::filesystem::exists(litter));
    EXPECT_TRUE(std::filesystem::exists(saveDir_.File("notes.tagging.txt")));
}

TEST_F(SongCommandsTest, FailedRenameKeepsTheTemporaryFileForLocate) {
    SearchAndResolve("微笑");
    const RenameCalls saved = CurrentRenameCalls();
    // Both ways of renaming fail, so only the temporary rid-named file exists; the download
    // returns its path, and Locate reveals it.
    CurrentRenameCalls().renameNoReplace = [](const char*, const char*) { return -1; };
    CurrentRenameCalls().link = [](const char*, const char*) { return -1; };
    const Text kept = commands_.DownloadSong().path;
    CurrentRenameCalls() = saved;

    EXPECT_EQ(Cell(0, column::Status), status::RenameFailed);
    EXPECT_EQ(kept, saveDir_.File("MUSIC_1001.mp3"));
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{"MUSIC_1001.mp3"});
    commands_.LocateSongFile();
    EXPECT_EQ(revealed_, std::vector<Text>{kept});
}

// The program is ending: a download asked to stop before its transfer fetches nothing.
TEST_F(SongCommandsTest, AStoppedDownloadFailsAndLeavesNoFile) {
    SearchAndResolve("微笑");
    // The size query's entry can reach the log just after its reply: read it once it has.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log = service_.RequestLog();
    while (log.find("GET /resource/") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        log = service_.RequestLog();
    }
    // Any log beyond this length would be a request made by the stopped download.
    const std::size_t served = log.size();
    std::stop_source stop;
    stop.request_stop();
    // A token stopped before the call gives an empty path, DownloadFailed in the cell and no file.
    EXPECT_EQ(commands_.DownloadSong(List().SelectedRowRef(), stop.get_token()).path, "");
    EXPECT_EQ(Cell(0, column::Status), status::DownloadFailed);
    EXPECT_TRUE(SavedFiles().empty());
    EXPECT_EQ(service_.RequestLog().size(), served);  // not one more request
}

TEST_F(SongCommandsTest, CopyAndLocate) {
    SearchAndResolve("微笑");
    // Copy puts the status cell's address on the clipboard.
    commands_.CopySongAddress();
    EXPECT_EQ(runtime_.ClipboardText(), Cell(0, column::Status));

    commands_.LocateSongFile();  // not downloaded yet
    EXPECT_TRUE(revealed_.empty());
    EXPECT_EQ(MessageTexts(), std::vector<Text>{Text(LocateFailedMessage)});

    const Text saved = commands_.DownloadSong().path;
    commands_.LocateSongFile();
    EXPECT_EQ(revealed_, std::vector<Text>{saved});
    commands_.CopySongAddress();  // cell 5 now holds the download's status
    EXPECT_EQ(MessageTexts().back(), NeedAddressMessage);
}

TEST_F(SongCommandsTest, PreviewWritesThePageAndShowsThePicture) {
    SearchAndResolve("微笑");
    commands_.OpenPreview();
    // The preview page is written to the run folder as M4A.Htm, embedding the song address at 340
    // by 86, and the browser box is pointed at that file.
    const std::string page = runDir_.File("M4A.Htm");
    EXPECT_EQ(ReadFileBytes(page), "<embed src=\"http://" + Host() +
                                       "/resource/MUSIC_1001.mp3\" width=\"340\" height=\"86\"  "
                                       "allowNetworking=\"all\"></embed>");
    EXPECT_EQ(runtime_.BrowserAddress(names::BrowserBox), page);
    EXPECT_EQ(runtime_.Caption(names::PreviewWindow), "微笑乐队 - 让我们一起微笑吧");
    ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));  // the picture's
    EXPECT_EQ(runtime_.Picture(names::PictureBox), service_.Get("/pic/MUSIC_1001.jpg"));

    // A song without a picture shows the placeholder picture, and the caption still takes the
    // artist - song form.
    SearchAndResolve("无图");
    commands_.OpenPreview();
    EXPECT_EQ(runtime_.Picture(names::PictureBox), PlaceholderPicture());
    EXPECT_EQ(runtime_.Caption(names::PreviewWindow), "无名氏 - 无图之歌");
}

// The desktop's media controls are told the song of the row and the picture shown, as a file
// named by its content (a new picture, a new name) that gives way to the next one.
TEST_F(SongCommandsTest, PreviewTellsTheSongAndThePictureShownAsAFile) {
    // Lists the run folder's picture files handed to the media controls, so the test can check
    // that the old one is removed.
    auto pictureFiles = [&] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(runDir_.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("preview-picture-")) files.push_back(entry.path().string());
        }
        return files;
    };
    SearchAndResolve("微笑");
    service_.CloseGate();  // the artist picture waits
    commands_.OpenPreview();
    // WaitUntilHeld(1) returns once the picture request is held at the gate, so the now-playing
    // data read next is the data set before the picture arrives, pointing at the placeholder's
    // file.
    ASSERT_TRUE(service_.WaitUntilHeld(1));
    NowPlaying song = runtime_.NowPlayingOf(names::BrowserBox);
    EXPECT_EQ(song.title, "让我们一起微笑吧");
    EXPECT_EQ(song.artist, "微笑乐队");
    EXPECT_EQ(song.album, "微笑专辑");
    EXPECT_EQ(song.trackId, "MUSIC_1001");
    EXPECT_TRUE(song.picturePath.ends_with(".jpg")) << song.picturePath;
    EXPECT_TRUE(ReadFileBytes(song.picturePath) == PlaceholderPicture());
    const Text placeholderFile = song.picturePath;

    // With the gate open the worker fetches the picture; once it is idle, the picture file has a
    // new name, holds the fetched bytes and is the only one left.
    service_.OpenGate();
    ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
    song = runtime_.NowPlayingOf(names::BrowserBox);
    EXPECT_EQ(song.title, "让我们一起微笑吧");
    EXPECT_NE(song.picturePath, placeholderFile);
    EXPECT_TRUE(ReadFileBytes(song.picturePath) == service_.Get("/pic/MUSIC_1001.jpg"));
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{song.picturePath});  // no leftovers

    // A song without a picture shows the placeholder's file again, under its earlier name.
    SearchAndResolve("无图");
    commands_.OpenPreview();
    song = runtime_.NowPlayingOf(names::BrowserBox);
    EXPECT_EQ(song.title, "无图之歌");
    EXPECT_EQ(song.picturePath, placeholderFile);
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{placeholderFile});
}

TEST_F(SongCommandsTest, DroppedDownloadResumesToTheServedBytes) {
    SearchAndResolve("微笑");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    commands_.SetDownloadProgress(
        [&](std::int64_t bytes, std::int64_t total) { progress.emplace_back(bytes, total); });
    // The service drops the first transfer after 1,000,000 bytes, with no rate limit, so the
    // download has to ask again for the rest.
    service_.Get("/__song?drop_after=1000000&rate=0");
    const Text saved = commands_.DownloadSong().path;
    EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
    EXPECT_TRUE(testing_support::AudioAfterId3v2(ReadFileBytes(GbkToUtf8(saved).str())) ==
                testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1001.mp3")));
    EXPECT_EQ(SavedFiles(), SongAndLyrics);
    const std::string log = service_.RequestLog();
    const std::string get = "GET /resource/MUSIC_1001.mp3\n";
    EXPECT_NE(log.find(get + get), std::string::npos) << log;  // the drop, then the rest

    ASSERT_FALSE(progress.empty());
    // The loop starts at the second report: bytes never go back, each total is SongBytes, and the
    // last report is the whole song.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].first, progress[i - 1].first);
        EXPECT_EQ(progress[i].second, SongBytes);
    }
    EXPECT_EQ(progress.back().first, SongBytes);  // 100%
}

TEST_F(SongCommandsTest, EveryRequestGoesThroughTheProxy) {
    // The proxy answers each connection with what the service would: search, song info, the
    // size query, the preview's picture and lyrics, the song, its lyrics and its cover, in the
    // order the commands ask.
    const std::string song = service_.Get("/resource/MUSIC_1001.mp3");
    const std::string lyrics = service_.Get("/newh5/singles/songinfoandlrc?musicId=1001");
    auto ok = [](const std::string& body) { return test::HttpReply("HTTP/1.1 200 OK", "", body); };
    test::ScriptedHttpServer proxy(std::vector<test::ScriptedReply>{
        {.bytes = ok(service_.Get("/webmusic/getsjplayinfo?key=%E5%BE%AE%E7%AC%91"))},
        {.bytes = ok(service_.Get("/webmusic/st/getNewMuiseByRid?rid=MUSIC_1001"))},
        {.bytes = ok(song)},
        {.bytes = ok(service_.Get("/pic/MUSIC_1001.jpg"))},
        {.bytes = ok(lyrics)},
        {.bytes = ok(song)},
        {.bytes = ok(lyrics)},
        {.bytes = ok(service_.Get("/pic/MUSIC_1001.jpg"))}});  // the cover for the tag
    // The hosts still name the service; only the proxy field differs, so a request that went
    // direct would reach the service instead of the scripted proxy.
    ServiceHosts hosts = SingleHost(service_.HostPort());
    hosts.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    SongCommands commands(runtime_, [this] { return client_.SaveDirectory(); }, hosts, {});
    ConnectCommands(client_, commands);

    Search("微笑");
    List().SetSelectedRow(0);
    commands.ResolveSongAddress();
    EXPECT_EQ(Cell(0, column::Size), "3.5MB");
    commands.OpenPreview();
    ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));  // the picture's
    EXPECT_TRUE(runtime_.Picture(names::PictureBox) == service_.Get("/pic/MUSIC_1001.jpg"));
    EXPECT_EQ(runtime_.BrowserLyrics(names::BrowserBox).size(), 5u);
    const SongDownloadResult download = commands.DownloadSong();
    EXPECT_FALSE(download.path.empty());
    EXPECT_FALSE(download.lyricsPath.empty());

    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 8u);
    const std::string target = "http://" + Host() + "/";
    for (const std::string& request : requests) {
        EXPECT_EQ(request.substr(request.find(' ') + 1, target.size()), target) << request;
    }
    // The service itself heard none of them.
    EXPECT_EQ(service_.RequestLog().find("GET /webmusic/getsjplayinfo?flag"), std::string::npos);
}

// A proxy setting that cannot be read lets nothing out: every command fails with that reason
// and the service (reachable directly) hears nothing.
TEST_F(SongCommandsTest, AnUnreadableProxyLetsNothingOut) {
    // The row is listed through the fixture's own commands before any commands with the unreadable
    // proxy exist.
    Search("微笑");
    List().SetSelectedRow(0);
    // The row as a resolution would leave it, without asking the service.
    List().SetCell(0, column::Status, "http://" + Host() + "/resource/MUSIC_1001.mp3");
    const std::string heard = service_.RequestLog();

    // Only unreadableProxy is set and proxy stays empty, which would otherwise mean a direct
    // connection.
    ServiceHosts hosts = SingleHost(service_.HostPort());
    hosts.unreadableProxy = "not a proxy";
    SongCommands commands(runtime_, [this] { return client_.SaveDirectory(); }, hosts, {});
    const SongDownloadResult download = commands.DownloadSong(List().SelectedRowRef());
    EXPECT_EQ(download.reason.kind, FailureReason::Kind::Proxy);
    EXPECT_EQ(Cell(0, column::Status), status::DownloadFailed);
    // Each command is handed the selected row directly, and each fails with Kind::Proxy and sets
    // its own failure status.
    const ResolveResult resolve = commands.ResolveSongAddress(List().SelectedRowRef());
    EXPECT_EQ(resolve.reason.kind, FailureReason::Kind::Proxy);
    EXPECT_EQ(Cell(0, column::Status), status::ResolveFailed);
    const SearchResult search = commands.SearchSongs("微笑");
    EXPECT_EQ(search.outcome, SearchOutcome::RequestFailed);
    EXPECT_EQ(search.reason.kind, FailureReason::Kind::Proxy);
    // The request log is unchanged since before these commands were built.
    EXPECT_EQ(service_.RequestLog(), heard);
}

// A search that refills the list while a resolution runs: the old worker's writes land nowhere.
TEST_F(SongCommandsTest, StaleWorkerWritesFallOnNoRow) {
    Search("微笑");
    List().SetSelectedRow(1);
    // The refill is the same reply the search read, converted to GBK as the list's text.
    const Text refill = Utf8ToGbk(Utf8Bytes(service_.Get(
        "/webmusic/getsjplayinfo?flag=6&pn=1&pr=500&type=music&key=%E5%BE%AE%E7%AC%91")));
    service_.CloseGate();
    // The worker resolves row 1 and blocks on its first request; the list is refilled while it
    // waits, and only then does the gate open.
    std::thread worker([this] { commands_.ResolveSongAddress(); });
    EXPECT_TRUE(service_.WaitUntilHeld(1));  // the worker's first request is under way
    commands_.FillSongList(refill);
    service_.OpenGate();
    worker.join();
    // The refilled row 1 keeps its fresh Listed status and an empty size, so the old worker's
    // results were not written into it.
    ASSERT_EQ(List().RowCount(), 2);
    EXPECT_EQ(Cell(1, column::Status), status::Listed);
    EXPECT_EQ(Cell(1, column::Size), "");
}

TEST_F(SongCommandsTest, DownloadShowsItsProgressInTheList) {
    SearchAndResolve("微笑");
    service_.Get("/__song?rate=" + std::to_string(SongBytes * 2));  // about half a second
    std::atomic<bool> done = false;
    std::thread worker([&] {
        commands_.DownloadSong();
        done = true;
    });
    std::vector<ReportList::Progress> seen;
    bool statusKept = true;
    // Polls the row's progress while the worker runs, keeping each change and checking each time
    // that the status text is Downloading.
    while (!done) {
        const std::optional<ReportList::Progress> now = List().RowProgress(0);
        if (now && (seen.empty() || !(seen.back() == *now))) {
            seen.push_back(*now);
            statusKept = statusKept && Cell(0, column::Status) == status::Downloading;
        }
        std::this_thread::yield();
    }
    worker.join();
    service_.Get("/__song?rate=0");
    EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
    EXPECT_FALSE(List().RowProgress(0));  // gone once the download has ended
    EXPECT_TRUE(statusKept);

    // Rising bytes of the announced total, several steps of it on the way.
    std::vector<ReportList::Progress> known;
    // A total of -1 means none was announced yet; only reports with a known total are checked for
    // rising bytes.
    for (const ReportList::Progress& p : seen) {
        if (p.total != -1) known.push_back(p);
    }
    ASSERT_GE(known.size(), 2u);
    for (std::size_t i = 0; i < known.size(); ++i) {
        EXPECT_EQ(known[i].total, SongBytes);
        EXPECT_LE(known[i].bytes, SongBytes);
        if (i > 0) {
            EXPECT_GT(known[i].bytes, known[i - 1].bytes);
        }
    }
    EXPECT_GT(known.back().bytes, known.front().bytes);
}

TEST_F(SongCommandsTest, FinishedSongsGetTagsAndCover) {
    service_.Get("/__song?untagged=1");
    // With untagged=1 the served bytes carry no tag, so the saved file must be exactly a new tag
    // followed by these bytes.
    const std::string served =
        service_.Get("/resource/MUSIC_1001.mp3");  // the song's bytes without a tag
    ASSERT_EQ(Id3v2Length(served), 0u);
    // A picture that is no image leaves the cover out and nothing else.
    for (const bool goodPicture : {true, false}) {
        SCOPED_TRACE(goodPicture ? "picture" : "no picture");
        for (const std::string& name : SavedFiles()) {
            std::filesystem::remove(saveDir_.Path() / GbkToUtf8(name).str());
        }
        SearchAndResolve("微笑");
        if (!goodPicture) service_.SetMode("badpicture");
        const Text saved = commands_.DownloadSong().path;
        service_.SetMode("normal");
        EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
        ASSERT_FALSE(saved.empty());

        const std::string file = ReadFileBytes(GbkToUtf8(saved).str());
        const std::size_t tagLength = Id3v2Length(file);
        ASSERT_GT(tagLength, 0u);
        EXPECT_TRUE(file.substr(tagLength) == served);  // the audio as served, after the tag

        TagLib::MPEG::File song(GbkToUtf8(saved).str().c_str());
        ASSERT_TRUE(song.isValid());
        TagLib::ID3v2::Tag* tag = song.ID3v2Tag();
        ASSERT_NE(tag, nullptr);
        // The tag is written as ID3v2.3, and the title, artist and album are the row's cells
        // turned into UTF-8.
        EXPECT_EQ(tag->header()->majorVersion(), 3u);
        EXPECT_EQ(tag->title().to8Bit(true), GbkToUtf8(Cell(0, column::SongName)).str());
        EXPECT_EQ(tag->artist().to8Bit(true), GbkToUtf8(Cell(0, column::Artist)).str());
        EXPECT_EQ(tag->album().to8Bit(true), GbkToUtf8(Cell(0, column::Album)).str());
        // APIC is the attached-picture frame: with a good picture exactly one holds the served
        // bytes, and with badpicture there is none while the download still succeeds.
        const TagLib::ID3v2::FrameList& pictures = tag->frameListMap()["APIC"];
        if (goodPicture) {
            ASSERT_EQ(pictures.size(), 1u);
            auto* cover = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
            ASSERT_NE(cover, nullptr);
            const TagLib::ByteVector data = cover->picture();
            EXPECT_TRUE(std::string(data.data(), data.size()) ==
                        service_.Get("/pic/MUSIC_1001.jpg"));
        } else {
            EXPECT_TRUE(pictures.isEmpty());
        }
    }
}

// A downloaded song gets its lyrics beside it and in its tag, unless they are off, and only
// when the service has them; lyrics that cannot be had never fail the download.
TEST_F(SongCommandsTest, DownloadedSongsGetTheirLyrics) {
    // The lyrics file is expected in UTF-8, with the quotes and the backslash kept as written.
    const std::string lrc = GbkToUtf8(
                                "[00:00.00]让我们一起微笑吧 - 微笑乐队\n"
                                "[00:02.50]清晨的风吹过窗台\n"
                                "[00:05.00]你说\"早安\"\\我说晚安\n"
                                "[00:07.25]一起微笑吧\n"
                                "[01:01.50]再见\n")
                                .str();
    struct Case {
        const char* name;
        const char* keyword;
        const char* settings;  // the [download] section's lines
        const char* mode;
        bool lyrics;
    };
    // lyrics=0 in [download] skips the lyrics request entirely; a song without lyrics and a lyrics
    // reply that cannot be understood leave no file and no frames, yet the download still
    // succeeds.
    const Case cases[] = {
        {"on", "微笑", "", "normal", true},
        {"off in the settings", "微笑", "lyrics=0\r\n", "normal", false},
        {"none for the song", "无图", "", "normal", false},
        {"reply not understood", "微笑", "", "badlyrics", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : SavedFiles()) {
            std::filesystem::remove(saveDir_.Path() / GbkToUtf8(name).str());
        }
        // The settings file is rewritten each round, keeping the save folder and adding the case's
        // [download] lines.
        WriteFileBytes(runDir_.File("yyst.ini"),
                       "[a]\r\na=" + saveDir_.Path().string() + "\r\n[download]\r\n" + c.settings);
        SearchAndResolve(c.keyword);
        service_.SetMode(c.mode);
        const std::string heard = service_.RequestLog();
        const SongDownloadResult result = commands_.DownloadSong();
        service_.SetMode("normal");
        EXPECT_EQ(result.outcome, DownloadOutcome::Downloaded);
        EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
        const std::string song = GbkToUtf8(result.path).str();
        const std::string lyricsFile = GbkToUtf8(LyricsFilePath(result.path)).str();
        EXPECT_EQ(std::filesystem::exists(lyricsFile), c.lyrics);
        EXPECT_EQ(result.lyricsPath.empty(), !c.lyrics);
        // Searching from the log's earlier length counts only requests made by this download.
        const bool asked = service_.RequestLog().find("GET /newh5/singles/songinfoandlrc?musicId=",
                                                      heard.size()) != std::string::npos;
        EXPECT_EQ(asked, std::string(c.settings).empty());
        TagLib::MPEG::File file(song.c_str());
        ASSERT_TRUE(file.hasID3v2Tag());
        TagLib::ID3v2::Tag& tag = *file.ID3v2Tag();
        // USLT and SYLT are the unsynchronised and synchronised lyrics frames; each appears once
        // when the song got lyrics.
        EXPECT_EQ(tag.frameListMap()["USLT"].size(), c.lyrics ? 1u : 0u);
        EXPECT_EQ(tag.frameListMap()["SYLT"].size(), c.lyrics ? 1u : 0u);
        if (!c.lyrics) continue;
        EXPECT_EQ(ReadFileBytes(lyricsFile), lrc);
        // The song came with a tag of its own: it keeps it, and its audio stays as served.
        EXPECT_EQ(tag.frameListMap()["PRIV"].size(), 1u);
        EXPECT_TRUE(testing_support::AudioAfterId3v2(ReadFileBytes(song)) ==
                    testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1001.mp3")));
    }
}

// A lyrics file the user has beside the song stays as it is.
TEST_F(SongCommandsTest, ALyricsFileThereAlreadyStays) {
    const std::string lyricsFile =
        (saveDir_.Path() / GbkToUtf8("微笑乐队 - 让我们一起微笑吧.lrc").str()).string();
    WriteFileBytes(lyricsFile, "[00:00.00]mine\n");
    SearchAndResolve("微笑");
    // The user's file is left as it was and lyricsPath stays empty, while the download itself
    // succeeds.
    const SongDownloadResult result = commands_.DownloadSong();
    EXPECT_EQ(result.outcome, DownloadOutcome::Downloaded);
    EXPECT_TRUE(result.lyricsPath.empty());
    EXPECT_EQ(ReadFileBytes(lyricsFile), "[00:00.00]mine\n");
}

// The preview's player gets the song's lyrics, when there are any and they are on.
TEST_F(SongCommandsTest, PreviewHandsTheLyricsToThePlayer) {
    // The first keyword's song has five lyrics lines and the second's none.
    const std::pair<const char*, std::size_t> cases[] = {{"微笑", 5u}, {"无图", 0u}};
    for (const auto& [keyword, lines] : cases) {
        SearchAndResolve(keyword);
        commands_.OpenPreview();
        ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
        EXPECT_EQ(runtime_.BrowserLyrics(names::BrowserBox).size(), lines) << keyword;
    }
    SearchAndResolve("微笑");
    // SetLyrics(false) turns lyrics off for these commands, so the player gets none.
    commands_.SetLyrics(false);
    commands_.OpenPreview();
    ASSERT_TRUE(runtime_.Workers().WaitUntilIdle(std::chrono::seconds(10)));
    EXPECT_TRUE(runtime_.BrowserLyrics(names::BrowserBox).empty());
}

TEST_F(SongCommandsTest, TagsOffLeaveTheServedBytes) {
    service_.Get("/__song?untagged=1");
    const std::string served = service_.Get("/resource/MUSIC_1001.mp3");
    // Off in the settings file, or for this run whatever the settings file says.
    for (const bool bySettings : {true, false}) {
        SCOPED_TRACE(bySettings ? "settings" : "run");
        for (const std::string& name : SavedFiles()) {
            std::filesystem::remove(saveDir_.Path() / GbkToUtf8(name).str());
        }
        // A fresh SongCommands each round, so neither round inherits the other's state.
        SongCommands commands(runtime_, [this] { return client_.SaveDirectory(); },
                              SingleHost(service_.HostPort()), {});
        ConnectCommands(client_, commands);
        // The settings file is written after the commands are built, so the setting is read later
        // than construction; in the run round the file says tags=1 from the previous round's end,
        // and SetSongTags(false) still wins.
        if (bySettings) {
            WriteFileBytes(runDir_.File("yyst.ini"),
                           "[a]\r\na=" + saveDir_.Path().string() + "\r\n[download]\r\ntags=0\r\n");
        } else {
            commands.SetSongTags(false);
        }
        Search("微笑");
        List().SetSelectedRow(0);
        commands.ResolveSongAddress();
        const Text saved = commands.DownloadSong().path;
        EXPECT_EQ(Cell(0, column::Status), status::Downloaded);
        // With tags off, the saved file is byte for byte what the service served.
        EXPECT_TRUE(ReadFileBytes(GbkToUtf8(saved).str()) == served);
        WriteFileBytes(runDir_.File("yyst.ini"),
                       "[a]\r\na=" + saveDir_.Path().string() + "\r\n[download]\r\ntags=1\r\n");
    }
}

TEST_F(SongCommandsTest, RowsOfDownloadedSongsCarryTheMark) {
    Search("微笑");
    ASSERT_GE(List().RowCount(), 2);
    for (int row = 0; row < List().RowCount(); ++row) EXPECT_FALSE(List().Marked(row)) << row;
    const Text name = Cell(0, column::SongName);
    List().SetSelectedRow(0);
    commands_.ResolveSongAddress();
    commands_.DownloadSong();
    EXPECT_TRUE(List().Marked(0));
    EXPECT_FALSE(List().Marked(1));
    EXPECT_EQ(Cell(0, column::SongName), name);  // the mark is no text

    // A new search marks what is in the folder already, whatever it was before.
    Search("微笑");
    EXPECT_TRUE(List().Marked(0));
    EXPECT_FALSE(List().Marked(1));
    // Once the file is gone, the next search no longer marks the row.
    ASSERT_TRUE(std::filesystem::remove(saveDir_.Path() /
                                        GbkToUtf8("微笑乐队 - 让我们一起微笑吧.mp3").str()));
    Search("微笑");
    EXPECT_FALSE(List().Marked(0));
}

TEST_F(SongCommandsTest, EndedDownloadsAreAnnounced) {
    std::vector<std::tuple<Text, Text, Text>> announced;
    // Each announcement carries the artist - song summary, the final status and the saved path,
    // which is empty when nothing was saved.
    commands_.SetDownloadAnnouncer([&](const Text& summary, const Text& outcome, const Text& path) {
        announced.emplace_back(summary, outcome, path);
    });
    SearchAndResolve("微笑");
    service_.SetMode("song404");
    commands_.DownloadSong();
    service_.SetMode("normal");
    commands_.ResolveSongAddress();
    const Text saved = commands_.DownloadSong().path;
    commands_.ResolveSongAddress();
    commands_.DownloadSong();  // already downloaded: no download, nothing to announce
    const Text summary = "微笑乐队 - 让我们一起微笑吧";
    EXPECT_EQ(announced, (std::vector<std::tuple<Text, Text, Text>>{
                             {summary, Text(status::DownloadFailed), ""},
                             {summary, Text(status::Downloaded), saved}}));
}

}  // namespace
}  // namespace quillet
