// quillet-cli run as a process against the stand-in service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/standin_process.h"
#include "tests/support/temp_dir.h"
#include "tests/web/scripted_http_server.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::StandinProcess;
using testing_support::TempDir;

// The UTF-8 bytes of a UTF-8 literal as a plain string.
std::string U(std::u8string_view text) {
    // The char8_t code units are copied byte for byte, since std::string cannot be built from a
    // u8string_view directly.
    return std::string(text.begin(), text.end());
}

// exitCode stays -1 when the program could not be started or did not exit normally.
struct CliRun {
    int exitCode = -1;
    std::string out;  // UTF-8
    // Standard error, read back from a file after the run.
    std::string err;
};

// Runs a program with the arguments (each single-quoted for the shell).
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // Standard error is sent to a file in this scratch directory, which lives until RunProgram
    // returns, while popen reads standard output.
    TempDir scratch;
    std::string command = program;
    // Single quotes keep spaces and shell characters inside one argument, so no argument may
    // itself contain a single quote.
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " 2>" + scratch.File("err");
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // If popen fails, the run keeps exit code -1 and empty outputs.
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives the shell's wait status; any status other than a normal exit maps to -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFileBytes(scratch.File("err"));
    return run;
}

CliRun RunCli(const std::vector<std::string>& args) {
    return RunProgram(QUILLET_CLI_PATH, args);
}

// A loopback port nothing listens on.
int ClosedPort() {
    // Binding to port 0 lets the system pick a free loopback port, and getsockname reads which
    // one. Since the socket never listens and is then closed, connections to that port are
    // refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Resuming at at+1 also counts overlapping matches: "aaa" holds "aa" twice. An empty `part`
    // counts text.size()+1 times.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Starts quillet-cli with the arguments, its standard output going to `out` (-1: nowhere)
// and its standard error nowhere.
pid_t StartCli(std::vector<std::string> args, int out = -1) {
    // The argument vector is built before fork, so the child only redirects and calls execv.
    args.insert(args.begin(), QUILLET_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        // `out` is copied onto the child's standard output; the caller still owns its own
        // descriptor and closes it.
        dup2(out >= 0 ? out : devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execv(argv[0], argv.data());
        // _exit skips the atexit handlers and stdio buffers copied from the parent; 127 marks a
        // failed exec.
        _exit(127);
    }
    // The caller gets the child's pid and must reap it with waitpid.
    return child;
}

// Waits until the file exists and holds at least `bytes` bytes; false after ten seconds.
bool WaitForFile(const std::string& path, std::uintmax_t bytes = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    // While the file is missing, file_size sets `error` and returns uintmax_t(-1), which would
    // pass the size test by itself. The error check is what keeps the loop waiting, polling every
    // 5 ms.
    while (std::filesystem::file_size(path, error) < bytes || error) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CliTest : public ::testing::Test {
  protected:
    // Each test of this fixture gets its own service process with songs of 3670016 bytes, which is
    // 3.5 MB at 1024 bytes per KB.
    StandinProcess service_{{"--song-bytes", "3670016"}};
    std::string Host() { return service_.HostPort(); }
};

// The texts here are UTF-8: the front end's output, not the program's GBK.
TEST_F(CliTest, SearchPrintsTheRows) {
    // Each row is one tab-separated line: number, name, artist, album, rid and a status column.
    const CliRun run = RunCli({"search", U(u8"微笑"), "--service", Host()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, U(u8"1\t让我们一起微笑吧\t微笑乐队\t微笑专辑\tMUSIC_1001\t   点击召唤地址\n"
                         u8"2\t微笑的海\t微笑乐队\t海边\tMUSIC_1006\t   点击召唤地址\n"));

    // Options may come before the command. A search with no match exits 1, prints nothing to
    // standard output and explains on standard error.
    const CliRun none = RunCli({"--service", Host(), "search", U(u8"没有这首")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find(U(u8"没有找到歌曲")), std::string::npos) << none.err;
}

// Keywords and names GBK cannot hold cross the terminal both ways as themselves.
TEST_F(CliTest, NamesOutsideGbkInAndOut) {
    const CliRun run = RunCli({"search", U(u8"Björk"), "--service", Host()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, U(u8"1\tJóga\tBjörk\tHomogenic\tMUSIC_1011\t   点击召唤地址\n"));
}

// The service's texts reach the terminal with their control characters escaped: no escape
// sequence acts, and a TAB in a name cannot shift the columns.
TEST_F(CliTest, PlainOutputEscapesControlCharacters) {
    // The reply carries ESC, BEL and TAB inside the name, a backslash in the album and a C1
    // character in the artist.
    const std::string reply =
        "{'rid':'MUSIC_1','songName':'Evil\x1B[2J\x1B]0;owned\x07\tname','album':'a\\b',"
        "'albumid':'1','artist':'C1\xC2\x9B"
        "31m','artistid':'2'}";
    // This server answers with this one scripted reply instead of the fixture's service.
    test::ScriptedHttpServer server(test::HttpReply("HTTP/1.1 200 OK", "", reply));
    const CliRun run =
        RunCli({"search", "Evil", "--service", "127.0.0.1:" + std::to_string(server.Port())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The columns stay name, artist, album even though the reply gives the album first; the
    // album's backslash is doubled.
    EXPECT_EQ(run.out, U(u8"1\tEvil\\x1B[2J\\x1B]0;owned\\x07\\tname\tC1\\x9B31m\ta\\\\b\t"
                         u8"MUSIC_1\t   点击召唤地址\n"));
}

TEST_F(CliTest, ResolvePrintsAddressPictureAndSize) {
    // --row 2 picks the second search row, and --high leads to the hq resource path.
    const CliRun run =
        RunCli({"resolve", U(u8"微笑"), "--row", "2", "--high", "--service", Host()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The fields are the address, the picture and the size, tab-separated.
    EXPECT_EQ(run.out, "http://" + Host() + "/resource/hq/MUSIC_1006.mp3\thttp://" + Host() +
                           "/pic/MUSIC_1006.jpg\t7MB\n");

    // In nomp3 mode the row gets no address: exit 1, and a status line whose picture and size
    // columns are empty.
    service_.SetMode("nomp3");
    const CliRun failed = RunCli({"resolve", U(u8"微笑"), "--service", Host()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, U(u8"获取失败\t\t\n"));
}

TEST_F(CliTest, DownloadSavesOnceIntoTheGivenFolder) {
    TempDir folder;
    const std::vector<std::string> args = {
        "--dir", folder.Path().string(), "download", U(u8"夏日"), "--service", Host()};
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Without --output the file is named "artist - title.mp3" in the --dir folder.
    const std::string path = folder.File(U(u8"林一 - 夏日晴天.mp3"));
    // Standard output gives the status line, then the saved path.
    EXPECT_EQ(run.out, U(u8"下载成功\n") + path + "\n");
    // Only the audio after any ID3v2 tag is compared, because the saved file carries a tag the
    // program writes.
    EXPECT_EQ(testing_support::SizeAndHash(testing_support::AudioAfterId3v2(ReadFileBytes(path))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1002.mp3"))));

    // The same arguments again find the saved file and refuse with exit 1.
    const CliRun again = RunCli(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find(U(u8"别贪心，已经下载过了")), std::string::npos) << again.err;
}

// Lyrics as other players read them: the .lrc beside the song, and the USLT and SYLT frames of
// its tag as mutagen reads them.
TEST_F(CliTest, DownloadedSongCarriesLyricsOtherReadersRead) {
    TempDir folder;
    const CliRun run = RunCli(
        {"download", U(u8"微笑"), "--dir", folder.Path().string(), "--service", Host(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string song = folder.File(U(u8"微笑乐队 - 让我们一起微笑吧.mp3"));
    const std::string lyrics = folder.File(U(u8"微笑乐队 - 让我们一起微笑吧.lrc"));
    // With --json the row's line gives the .lrc path in a "lyrics" field.
    EXPECT_NE(run.out.find("\"lyrics\":\"" + lyrics + "\""), std::string::npos) << run.out;
    // The .lrc starts with a title line at 00:00.00, followed by the first lyric at 2.5 s.
    EXPECT_EQ(
        ReadFileBytes(lyrics).rfind(U(u8"[00:00.00]让我们一起微笑吧 - 微笑乐队\n[00:02.50]"), 0),
        0u);

    const std::string script = folder.File("read.py");
    // Unpacking into one-element tuples makes the script fail unless exactly one USLT and one SYLT
    // frame exist. It prints the second plain line, the SYLT timestamp format and content type
    // with every time, and the third timed line.
    testing_support::WriteFileBytes(
        script,
        "import sys\n"
        "from mutagen.id3 import ID3\n"
        "tag = ID3(sys.argv[1])\n"
        "(plain,) = tag.getall('USLT')\n"
        "(timed,) = tag.getall('SYLT')\n"
        "print(plain.text.split('\\n')[1])\n"
        "print(timed.format, timed.type, ' '.join(str(t) for _, t in timed.text))\n"
        "print(timed.text[2][0])\n");
    const CliRun read = RunProgram("/usr/bin/python3", {script, song});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // In ID3v2, SYLT timestamp format 2 means milliseconds and content type 1 means lyrics, so
    // 2500 matches the .lrc's [00:02.50]. The quote and backslash inside the lyric survive the
    // tag.
    EXPECT_EQ(read.out,
              U(u8"清晨的风吹过窗台\n2 1 0 2500 5000 7250 61500\n你说\"早安\"\\我说晚安\n"));

    // Without lyrics: no file and no frame; the lyrics command prints them alone.
    TempDir bare;
    ASSERT_EQ(RunCli({"download", U(u8"微笑"), "--dir", bare.Path().string(), "--service", Host(),
                      "--no-lyrics"})
                  .exitCode,
              0);
    EXPECT_FALSE(std::filesystem::exists(bare.File(U(u8"微笑乐队 - 让我们一起微笑吧.lrc"))));
    // The lyrics command prints exactly the bytes of the .lrc written by the first download.
    const CliRun printed = RunCli({"lyrics", U(u8"微笑"), "--service", Host()});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, ReadFileBytes(lyrics));
    // A song without lyrics exits 1 with nothing on standard output.
    const CliRun none = RunCli({"lyrics", U(u8"无图"), "--service", Host()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.empty());
    EXPECT_NE(none.err.find("no lyrics"), std::string::npos) << none.err;
    const CliRun unreachable =
        RunCli({"lyrics", U(u8"微笑"), "--service", "127.0.0.1:" + std::to_string(ClosedPort())});
    // Exit 3 marks a failed request, as opposed to 1 for a lookup that found nothing.
    EXPECT_EQ(unreachable.exitCode, 3);
}

// --output names the song file inside the folder and makes its folders; the next run finds
// the song under that name and fetches nothing.
TEST_F(CliTest, OutputTemplateMakesFoldersAndGuardsThatPath) {
    TempDir folder;
    const std::vector<std::string> args = {"download",  U(u8"夏日"),
                                           "--dir",     folder.Path().string(),
                                           "--output",  "{artist}/{album}/{title}.mp3",
                                           "--service", Host()};
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The template {artist}/{album}/{title}.mp3 becomes nested folders under --dir.
    const std::string path = folder.File(U(u8"林一/四季/夏日晴天.mp3"));
    EXPECT_EQ(run.out, U(u8"下载成功\n") + path + "\n");

    const CliRun again = RunCli(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find(U(u8"别贪心，已经下载过了")), std::string::npos) << again.err;
    // A single repeated download prints nothing on standard output, unlike a repeated batch, which
    // reports each existing file as a status line and exits 0.
    EXPECT_EQ(again.out, "");

    EXPECT_EQ(testing_support::SizeAndHash(testing_support::AudioAfterId3v2(ReadFileBytes(path))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1002.mp3"))));
    // Neither the rid-named working file nor the default-named file is left: the template alone
    // decides the name.
    EXPECT_FALSE(std::filesystem::exists(folder.File("MUSIC_1002.mp3")));
    EXPECT_FALSE(std::filesystem::exists(folder.File(U(u8"林一 - 夏日晴天.mp3"))));
}

// The status line is the list's; standard error says why the row failed.
TEST_F(CliTest, FailuresGiveTheirReasonOnStandardError) {
    struct Case {
        const char* name;
        const char* mode;
        std::string command;
        std::string out;
        std::string reason;
    };
    // Standard output holds only the list's status text. The cause, prefixed by the program name
    // and the row number, goes to standard error.
    const Case cases[] = {
        {"song not found", "song404", "download", U(u8"下载失败\n"),
         "quillet-cli: row 1: download failed: HTTP status 404\n"},
        {"no song in the reply", "nomp3", "resolve", U(u8"获取失败\t\t\n"),
         "quillet-cli: row 1: no address: the service has no such song\n"},
        {"no song, then no download", "nomp3", "download", U(u8"获取失败\n"),
         "quillet-cli: row 1: no address: the service has no such song\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        service_.SetMode(c.mode);
        std::vector<std::string> args = {c.command, U(u8"夏日"), "--service", Host()};
        // Only download takes --dir; resolve refuses it as a usage error, as UsageErrors shows.
        if (c.command == "download") args.insert(args.end(), {"--dir", folder.Path().string()});
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

// Untagged songs get tags unless --no-tags says otherwise; then the file is the served bytes.
TEST_F(CliTest, NoTagsKeepsTheServedBytes) {
    // This control request comes before `served` is read, so `served` holds the untagged bytes
    // that downloads receive.
    service_.Get("/__song?untagged=1");
    const std::string served = service_.Get("/resource/MUSIC_1002.mp3");
    for (const bool tags : {false, true}) {
        TempDir folder;
        std::vector<std::string> args = {"download",  U(u8"夏日"), "--dir", folder.Path().string(),
                                         "--service", Host()};
        if (!tags) args.push_back("--no-tags");
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string saved = ReadFileBytes(folder.File(U(u8"林一 - 夏日晴天.mp3")));
        // Without tags the file equals the served bytes exactly; with tags it differs and starts
        // with the ID3 marker.
        EXPECT_EQ(saved == served, !tags) << "tags " << tags;
        EXPECT_EQ(saved.compare(0, 3, "ID3") == 0, tags) << "tags " << tags;
    }
}

TEST_F(CliTest, ProxyCarriesTheRequest) {
    // The proxy replies with the search reply fetched from the service beforehand.
    test::ScriptedHttpServer proxy(test::HttpReply(
        "HTTP/1.1 200 OK", "", service_.Get("/webmusic/getsjplayinfo?key=%E5%BE%AE%E7%AC%91")));
    const CliRun run = RunCli({"search", U(u8"微笑"), "--service", Host(), "--proxy",
                               "127.0.0.1:" + std::to_string(proxy.Port())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("MUSIC_1006"), std::string::npos) << run.out;
    EXPECT_EQ(proxy.Request(0).rfind("GET http://" + Host() + "/webmusic/getsjplayinfo?", 0), 0u)
        << proxy.Request(0);
}

// A copy of the program beside a settings file of its own (a portable copy) whose proxy
// cannot be read: it refuses to run rather than connect directly, unless --proxy names one.
TEST_F(CliTest, AnUnreadableProxySettingIsAnErrorNotADirectConnection) {
    TempDir copy;
    const std::string program = copy.File("quillet-cli");
    std::filesystem::copy_file(QUILLET_CLI_PATH, program);
    // The settings file beside the copied program names a proxy the program refuses to read.
    testing_support::WriteFileBytes(copy.File("yyst.ini"), "[network]\r\nproxy=proxy.lan\r\n");
    const CliRun refused = RunProgram(program, {"search", U(u8"微笑"), "--service", Host()});
    // Exit 2 means the program refused to start the search; the service log shows no search
    // request was made.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot be read"), std::string::npos) << refused.err;
    EXPECT_EQ(service_.RequestLog().find("getsjplayinfo"), std::string::npos);

    test::ScriptedHttpServer proxy(test::HttpReply(
        "HTTP/1.1 200 OK", "", service_.Get("/webmusic/getsjplayinfo?key=%E5%BE%AE%E7%AC%91")));
    const CliRun named = RunProgram(program, {"search", U(u8"微笑"), "--service", Host(), "--proxy",
                                              "http://127.0.0.1:" + std::to_string(proxy.Port())});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(proxy.Request(0).rfind("GET http://" + Host() + "/webmusic/getsjplayinfo?", 0), 0u);
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
    std::vector<std::string> programs = {QUILLET_CLI_PATH};
#ifdef QUILLET_GUI_PATH
    programs.push_back(QUILLET_GUI_PATH);  // answered before any window is shown
#endif
    for (const std::string& program : programs) {
        const CliRun help = RunProgram(program, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_NE(help.out.find("usage:"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        const CliRun version = RunProgram(program, {"--version"});
        EXPECT_EQ(version.exitCode, 0) << program;
        // --version output starts with the program's file name followed by a space.
        EXPECT_EQ(version.out.rfind(program.substr(program.rfind('/') + 1) + " ", 0), 0u)
            << version.out;
        EXPECT_EQ(version.err, "");
    }
}

TEST_F(CliTest, FailedRequestIsToldApartFromNoMatch) {
    const CliRun unreachable =
        RunCli({"search", U(u8"微笑"), "--service", "127.0.0.1:" + std::to_string(ClosedPort())});
    EXPECT_EQ(unreachable.exitCode, 3);
    EXPECT_EQ(unreachable.out, "");
    EXPECT_NE(unreachable.err.find("request failed"), std::string::npos) << unreachable.err;
    EXPECT_EQ(unreachable.err.find(U(u8"没有找到歌曲")), std::string::npos) << unreachable.err;

    // A reachable service that lists nothing exits 1, with the no-match message.
    service_.SetMode("nomatch");
    const CliRun none = RunCli({"search", U(u8"微笑"), "--service", Host()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find(U(u8"没有找到歌曲")), std::string::npos) << none.err;

    // An empty keyword is a usage error (exit 2), and standard error begins with the program's
    // prompt message.
    const CliRun empty = RunCli({"search", "", "--service", Host()});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.err.rfind(U(u8"信息：你要听什么歌尽管跟我说=^_^= \n"), 0), 0u) << empty.err;
}

// A search reply that ends before its body does, or holds no byte, is a failed request (3),
// not a reply that lists no song (1).
TEST_F(CliTest, SearchReplyCutShortExitsAsAFailedRequest) {
    service_.SetMode("drop");  // the headers, then the connection ends
    const CliRun dropped = RunCli({"search", U(u8"微笑"), "--service", Host()});
    EXPECT_EQ(dropped.exitCode, 3) << dropped.err;
    EXPECT_EQ(dropped.out, "");
    EXPECT_NE(dropped.err.find("request failed"), std::string::npos) << dropped.err;
    EXPECT_EQ(dropped.err.find(U(u8"没有找到歌曲")), std::string::npos) << dropped.err;

    // A 200 reply with an empty body also counts as a failed request, with its own reason.
    test::ScriptedHttpServer empty(test::HttpReply("HTTP/1.1 200 OK", "", ""));
    const CliRun none =
        RunCli({"search", U(u8"微笑"), "--service", "127.0.0.1:" + std::to_string(empty.Port())});
    EXPECT_EQ(none.exitCode, 3) << none.err;
    EXPECT_NE(none.err.find("request failed: empty body"), std::string::npos) << none.err;
}

TEST_F(CliTest, UnwritableFolderFailsBeforeAnyRequest) {
    TempDir scratch;
    testing_support::WriteFileBytes(scratch.File("file"), "x");
    // --dir points below a regular file, so the folder cannot be made.
    const CliRun run = RunCli(
        {"download", U(u8"夏日"), "--dir=" + scratch.File("file") + "/songs", "--service", Host()});
    // Exit 2 comes before any request: the service log is empty and no folder was created.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot save songs into"), std::string::npos) << run.err;
    EXPECT_EQ(service_.RequestLog(), "");
    EXPECT_FALSE(std::filesystem::exists(scratch.File("file") + "/songs"));
}

TEST_F(CliTest, JsonLinesCarryTheRowsFields) {
    const CliRun search = RunCli({"search", "Quoted", "--json", "--service", Host()});
    EXPECT_EQ(search.exitCode, 0) << search.err;
    // The list holds the name as the search reply gives it (quotes made spaces).
    EXPECT_EQ(search.out, U(u8"{\"row\":1,\"name\":\"Song  Quoted   One \",\"artist\":"
                            u8"\"Pipe Star \",\"album\":\"Album\",\"rid\":\"MUSIC_1007\","
                            u8"\"status\":\"   点击召唤地址\"}\n"));

    const CliRun resolve =
        RunCli({"resolve", U(u8"微笑"), "--row=2", "--json", "--service", Host()});
    EXPECT_EQ(resolve.exitCode, 0) << resolve.err;
    const std::string address = "http://" + Host() + "/resource/MUSIC_1006.mp3";
    // Resolve adds address, picture and size after the list's fields, and the status field holds
    // the address.
    EXPECT_EQ(resolve.out, U(u8"{\"row\":2,\"name\":\"微笑的海\",\"artist\":\"微笑乐队\",") +
                               "\"album\":\"" + U(u8"海边") +
                               "\",\"rid\":\"MUSIC_1006\",\"status\":\"" + address +
                               "\",\"address\":\"" + address + "\",\"picture\":\"http://" + Host() +
                               "/pic/MUSIC_1006.jpg\",\"size\":\"3.5MB\"}\n")
        << resolve.out;
}

TEST(Cli, UsageErrors) {
    // Each exits 2 and prints usage. The cases are no command, an unknown command, a missing or
    // extra keyword, an empty keyword, row 0 or no row value, and an option the command does not
    // take. They also include an unknown option, a malformed host, a socks5 proxy, and templates
    // that climb out of the folder, name an unknown field or come with search.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"play", "x"},
        {"search"},
        {"search", "a", "b"},
        {"search", ""},
        {"resolve", "x", "--row", "0"},
        {"resolve", "x", "--row"},
        {"resolve", "x", "--dir", "/tmp"},
        {"search", "x", "--high"},
        {"search", "x", "--bogus"},
        {"search", "x", "--service", "not a host"},
        {"search", "x", "--proxy", "not a host"},
        {"search", "x", "--proxy", "socks5://127.0.0.1:1080"},
        {"download", "x", "--output", "../{title}"},
        {"download", "x", "--output", "{name}"},
        {"search", "x", "--output", "{title}"},
    };
    for (const auto& args : cases) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
}

// Standard error on a terminal: the progress line is drawn there, and wiped before the result.
TEST_F(CliTest, ProgressLineOnATerminal) {
    TempDir folder;
    // Everything the child needs is made before the fork.
    std::vector<std::string> args = {QUILLET_CLI_PATH,       "download",  U(u8"夏日"), "--dir",
                                     folder.Path().string(), "--service", Host()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty gives the child a pseudo-terminal for its standard streams. Only standard output
    // then goes to /dev/null, so standard error stays on the terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_NE(child, -1);
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // The loop reads until the child's side closes; on Linux, read then fails with EIO, which also
    // ends the loop.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    // The full 3670016 bytes show as 3.5 MB of 3.5 MB at 100%.
    EXPECT_NE(seen.find("3.5 MB / 3.5 MB  100%"), std::string::npos) << seen;
    // The terminal output ends with carriage return and erase-line, so the progress line was wiped
    // last.
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\x1b[K") << seen;
}

// An interrupt ends the running download and leaves no half-written file behind.
TEST_F(CliTest, InterruptLeavesNoTemporaryFile) {
    service_.Get("/__song?rate=200000");  // the song takes about 18 s
    TempDir folder;
    // While downloading, the song is written under its rid.
    const std::string temporary = folder.File("MUSIC_1002.mp3");
    std::vector<std::string> args = {QUILLET_CLI_PATH,       "download",  U(u8"夏日"), "--dir",
                                     folder.Path().string(), "--service", Host()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(temporary) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(std::filesystem::exists(temporary));
    // SIGINT is sent only once the working file exists, so the download is under way.
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    // An interrupt ends with a normal exit of 128 plus the signal number, after cleanup.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    // The working file was removed, so the folder is empty.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Two runs downloading one song: the second ends at once and leaves the first one's file
// alone, so the song is saved whole.
TEST_F(CliTest, SecondRunOfADownloadingSongEndsAtOnce) {
    service_.Get("/__song?rate=1000000");  // about four seconds
    TempDir folder;
    const std::vector<std::string> args = {
        "download", U(u8"夏日"), "--dir", folder.Path().string(), "--service", Host()};
    const pid_t first = StartCli(args);
    // The second run starts only after the first has begun writing.
    ASSERT_TRUE(WaitForFile(folder.File("MUSIC_1002.mp3")));
    const CliRun second = RunCli(args);
    int status = 0;
    // WNOHANG checks, without blocking, that the first run was still going when the second ended,
    // so the refusal happened during a live download.
    const bool firstStillRan = waitpid(first, &status, WNOHANG) == 0;
    service_.Get("/__song?rate=0");
    if (firstStillRan) waitpid(first, &status, 0);

    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, U(u8"下载失败\n"));
    EXPECT_NE(second.err.find("download failed: already downloading"), std::string::npos)
        << second.err;
    EXPECT_TRUE(firstStillRan);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testing_support::SizeAndHash(testing_support::AudioAfterId3v2(
                  ReadFileBytes(folder.File(U(u8"林一 - 夏日晴天.mp3"))))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1002.mp3"))));
    // The first run renamed its working file once it was done.
    EXPECT_FALSE(std::filesystem::exists(folder.File("MUSIC_1002.mp3")));
}

// A run killed mid-download leaves its partial file; the next run continues it (Range and
// If-Range with the file's ETag) instead of starting over.
TEST_F(CliTest, NextRunContinuesWhatAKilledOneLeft) {
    service_.Get("/__song?rate=1000000");
    TempDir folder;
    const std::string temporary = folder.File("MUSIC_1002.mp3");
    const std::vector<std::string> args = {
        "download", U(u8"夏日"), "--dir", folder.Path().string(), "--service", Host()};
    const pid_t killed = StartCli(args);
    // At least 300000 bytes are waited for, so there is a partial body to continue.
    ASSERT_TRUE(WaitForFile(temporary, 300000));
    // SIGKILL allows no cleanup, so the working file stays behind.
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    const std::uintmax_t partial = std::filesystem::file_size(temporary);
    // The partial size must be below the whole song's 3670016 bytes.
    ASSERT_LT(partial, 3670016u);

    service_.Get("/__song?rate=0");
    const CliRun next = RunCli(args);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    const std::string song = folder.File(U(u8"林一 - 夏日晴天.mp3"));
    EXPECT_EQ(next.out, U(u8"下载成功\n") + song + "\n");
    EXPECT_EQ(testing_support::SizeAndHash(testing_support::AudioAfterId3v2(ReadFileBytes(song))),
              testing_support::SizeAndHash(
                  testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1002.mp3"))));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    const std::string ranges = service_.Get("/__ranges");
    // The service logs each range request with its If-Range value. This one must start at the
    // partial size and carry the file's ETag.
    EXPECT_NE(ranges.find("/resource/MUSIC_1002.mp3 bytes=" + std::to_string(partial) +
                          "- \"MUSIC_1002-3670016\"\n"),
              std::string::npos)
        << ranges;
}

// However the program ends once the body is whole (an interrupt, or a kill while the cover is
// fetched), the song is there under its own name, not the rid's.
TEST_F(CliTest, WholeSongIsNamedBeforeItsCoverIsFetched) {
    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        service_.Get("/__song?rate=8000000");
        TempDir folder;
        const pid_t child = StartCli(
            {"download", U(u8"夏日"), "--dir", folder.Path().string(), "--service", Host()});
        // This waits until the body has begun arriving under the rid's name.
        ASSERT_TRUE(WaitForFile(folder.File("MUSIC_1002.mp3")));
        service_.CloseGate();  // the cover's request waits
        // One request must be held at the gate before the signal is sent.
        EXPECT_TRUE(service_.WaitUntilHeld(1));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        // The gate is reopened so the service does not keep holding the request.
        service_.OpenGate();
        if (signal == SIGINT) {  // the cover's fetch heard the interrupt: no grace ran out
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
        }
        // Even after SIGKILL the song sits under its own name, because it was renamed before the
        // cover was fetched.
        EXPECT_EQ(testing_support::SizeAndHash(testing_support::AudioAfterId3v2(
                      ReadFileBytes(folder.File(U(u8"林一 - 夏日晴天.mp3"))))),
                  testing_support::SizeAndHash(
                      testing_support::AudioAfterId3v2(service_.Get("/resource/MUSIC_1002.mp3"))));
        EXPECT_FALSE(std::filesystem::exists(folder.File("MUSIC_1002.mp3")));
    }
}

// Each row of a batch takes its own name from the template; the next run finds them there.
TEST(CliBatch, OutputTemplateNamesEachRow) {
    StandinProcess service({"--extra-songs", "3", "--song-bytes", "300000"});
    TempDir folder;
    const std::vector<std::string> args = {"download",
                                           U(u8"歌曲"),
                                           "--all",
                                           "--high",
                                           "--no-tags",
                                           "--dir",
                                           folder.Path().string(),
                                           "--output",
                                           "{quality}/{row} {title}",
                                           "--service",
                                           service.HostPort()};
    // With --high, {quality} gives "high" and {row} the row number, for example "high/2 " plus the
    // title and ".mp3".
    auto song = [&](int n) {
        return folder.File("high/" + std::to_string(n) + " " + U(u8"歌曲") + std::to_string(n) +
                           ".mp3");
    };
    const CliRun first = RunCli(args);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    std::string expected;
    for (const int n : {1, 2, 3}) expected += U(u8"下载成功\n") + song(n) + "\n";
    EXPECT_EQ(first.out, expected);

    const CliRun second = RunCli(args);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    expected.clear();
    for (const int n : {1, 2, 3}) expected += U(u8"别贪心，已经下载过了\n") + song(n) + "\n";
    EXPECT_EQ(second.out, expected);
    // The second run fetched no song: it did not even resolve the rows.
    EXPECT_EQ(CountOf(service.RequestLog(), "getNewMuiseByRid"), 3u) << service.RequestLog();
    // With --no-tags the whole file equals the hq resource.
    EXPECT_EQ(testing_support::SizeAndHash(ReadFileBytes(song(2))),
              testing_support::SizeAndHash(service.Get("/resource/hq/MUSIC_20002.mp3")));
}

// A batch against a catalogue of five songs named 歌曲1 to 歌曲5.
TEST(CliBatch, DownloadsTheListedRowsAndSkipsWhatIsThere) {
    StandinProcess service({"--extra-songs", "5", "--song-bytes", "300000"});
    TempDir folder;
    auto song = [&](int n) {
        const std::string name = std::to_string(n);
        return folder.File(U(u8"歌手") + name + " - " + U(u8"歌曲") + name + ".mp3");
    };
    // "4,1,3-4" selects rows 1, 3 and 4, run two at a time and reported in row order.
    const CliRun first =
        RunCli({"download", U(u8"歌曲"), "--rows", "4,1,3-4", "--jobs", "2", "--no-tags",
                "--dir=" + folder.Path().string(), "--service", service.HostPort()});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    std::string expected;
    for (const int n : {1, 3, 4}) expected += U(u8"下载成功\n") + song(n) + "\n";
    EXPECT_EQ(first.out, expected);
    EXPECT_EQ(
        testing_support::SizeAndHash(testing_support::AudioAfterId3v2(ReadFileBytes(song(3)))),
        testing_support::SizeAndHash(
            testing_support::AudioAfterId3v2(service.Get("/resource/MUSIC_20003.mp3"))));
    // Row 2 was not listed, so it was not fetched.
    EXPECT_FALSE(std::filesystem::exists(song(2)));
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(first.err.find('\r'), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find('%'), std::string::npos) << first.err;

    // Again with every row: the three songs there are reported, not fetched again.
    const CliRun second = RunCli({"--all", "--json", "download", U(u8"歌曲"), "--dir",
                                  folder.Path().string(), "--service", service.HostPort()});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // Five lookups so far: three from the first run and, in the second, only rows 2 and 5, whose
    // files were missing.
    EXPECT_EQ(CountOf(service.RequestLog(), "getNewMuiseByRid"), 5u) << service.RequestLog();
    std::istringstream lines(second.out);
    std::string line;
    for (int n = 1; n <= 5; ++n) {
        ASSERT_TRUE(std::getline(lines, line)) << second.out;
        EXPECT_EQ(line.rfind("{\"row\":" + std::to_string(n) + ",", 0), 0u) << line;
        // Rows 1, 3 and 4 were saved by the first run.
        const bool there = n != 2 && n != 5;
        EXPECT_NE(line.find(there ? U(u8"\"status\":\"别贪心，已经下载过了\"")
                                  : U(u8"\"status\":\"下载成功\"")),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("\"path\":\"" + song(n) + "\"}"), std::string::npos) << line;
        // Only rows fetched in this run carry an address field.
        EXPECT_EQ(line.find("\"address\"") != std::string::npos, !there) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << second.out;

    // A failing row fails the batch, the others still end well.
    service.SetMode("song404");
    TempDir other;
    const CliRun failing = RunCli({"download", U(u8"歌曲"), "--rows", "1-2", "--dir",
                                   other.Path().string(), "--service", service.HostPort()});
    EXPECT_EQ(failing.exitCode, 1);
    // Both rows fail, the failures are reported in row order, and the batch exits 1.
    EXPECT_EQ(failing.out, U(u8"下载失败\n下载失败\n"));
}

// The reader of a batch's output goes (a pipe into head) while a row downloads: the program
// ends as on an interrupt and leaves no partial file.
TEST(CliBatch, ReaderGoneEndsTheBatchWithoutPartialFiles) {
    StandinProcess service({"--extra-songs", "2", "--song-bytes", "300000"});
    service.Get("/__song?rate=100000");  // three seconds a song
    TempDir folder;
    const std::string first = folder.File(U(u8"歌手1 - 歌曲1.mp3"));
    // A file under row 1's final name makes row 1 report at once, without a download.
    testing_support::WriteFileBytes(first, "there already");  // row 1 reports at once
    int output[2];
    // O_CLOEXEC keeps the child from holding the read end after exec, which would keep the pipe
    // alive after the test closes its own.
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    // A full pipe: row 1's report waits until the reader goes, while row 2 downloads.
    fcntl(output[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    while (write(output[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(output[1], F_SETFL, 0);
    const pid_t child =
        StartCli({"download", U(u8"歌曲"), "--rows", "1-2", "--jobs", "2", "--no-tags", "--dir",
                  folder.Path().string(), "--service", service.HostPort()},
                 output[1]);
    // The child's standard output, set up by dup2, is now the only write end.
    close(output[1]);
    // Row 2 is downloading under its rid's name while row 1's report is blocked.
    EXPECT_TRUE(WaitForFile(folder.File("MUSIC_20002.mp3")));
    // Closing the only read end makes the child's blocked write raise SIGPIPE.
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The program must catch SIGPIPE and exit normally with 128 plus SIGPIPE, rather than die from
    // the signal.
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        left.push_back(entry.path().string());
    }
    // Only the file made beforehand remains: row 2's working file was removed.
    EXPECT_EQ(left, std::vector<std::string>{first});
}

}  // namespace
}  // namespace quillet
