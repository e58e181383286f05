/*
 * Checks the in-memory INI reader IniLookup and rewriter IniUpdate against tables of raw file
 * texts, then ReadIniValue and WriteIniValue on real files in temporary folders. The tables pin
 * down line endings (CRLF, LF, lone CR), blanks, ASCII case folding that leaves GBK trail bytes
 * alone, quote stripping, and first-match rules. They also check that an update keeps every other
 * byte of the file. The file tests cover missing files, a size limit, refused line breaks,
 * unwritable places, writes through symbolic links, and removal of half-written copies left beside
 * the file.
 */
#include "runtime/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/owned_file.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// One lookup row: the file text, the section and key asked for, and the expected value, where
// "DEF" is the default passed in.
struct LookupCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* expected;
};

class IniLookupCases : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookupCases, Reads) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(IniLookup(c.content, c.section, c.key, "DEF"), c.expected);
}

// Lines may end in CRLF, LF, a lone CR or nothing, and names match without regard to ASCII case
// once blanks are stripped. An empty value comes back empty, not as the default, and the first
// matching section wins. The rows built with std::string(pointer, length) keep their NUL bytes,
// which a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Table, IniLookupCases,
    testing::Values(
        LookupCase{"CrLf", "[a]\r\na=/home/u/Music\r\n", "a", "a", "/home/u/Music"},
        LookupCase{"Lf", "[a]\na=/m\n", "a", "a", "/m"},
        LookupCase{"NoLineEndAtAll", "[a]\na=/m", "a", "a", "/m"},
        LookupCase{"LoneCr", "[a]\ra=/m\rb=2\r", "a", "a", "/m"},
        LookupCase{"BlanksAroundKeyAndValue", "  [ a ]\n  a  =  x y \t\n", "a", "a", "x y"},
        LookupCase{"CaseOfNames", "[SeC]\nKeY=v\n", "sec", "key", "v"},
        LookupCase{"QuotesStripped", "[a]\na=\"q\"\n", "a", "a", "q"},
        LookupCase{"EmptyValueIsNotDefault", "[a]\na=\n", "a", "a", ""},
        LookupCase{"KeyMissing", "[a]\nb=1\n", "a", "a", "DEF"},
        LookupCase{"SectionMissing", "[b]\na=1\n", "a", "a", "DEF"},
        LookupCase{"KeyInOtherSection", "[b]\na=1\n[a]\nc=2\n", "a", "a", "DEF"},
        LookupCase{"FirstSectionWins", "[a]\na=1\n[a]\na=2\n", "a", "a", "1"},
        LookupCase{"GbkValue", "[a]\na=/home/用户/桌面\n", "a", "a", "/home/用户/桌面"},
        // 0x81 0x41 is a GBK character whose trail byte is "A": it must not match "a".
        LookupCase{"TrailByteNotFolded", "[\x81\x41]\na=1\n", "\x81\x61", "a", "DEF"},
        LookupCase{"GbkSectionName", "[设置]\na=1\n", "设置", "a", "1"},
        LookupCase{"ZeroByteEndsValue", std::string("[a]\na=x\0y\n", 10), "a", "a", "x"},
        LookupCase{"Garbage", std::string("\xff\xfe\0\0[[[==\x80\n\r\r\n", 13), "a", "a", "DEF"},
        LookupCase{"Empty", "", "a", "a", "DEF"}),
    [](const auto& param) { return param.param.name; });

struct UpdateCase {
    const char* name;
    const char* content;
    const char* expected;
};

class IniUpdateCases : public testing::TestWithParam<UpdateCase> {};

// Every row sets a.a to /new; the expected text shows which bytes must stay untouched.
TEST_P(IniUpdateCases, KeepsEveryOtherLine) {
    const UpdateCase& c = GetParam();
    EXPECT_EQ(IniUpdate(c.content, "a", "a", "/new"), c.expected);
}

// A new file gets CRLF lines, and a file whose lines end in LF gets LF. A key that is found is
// rewritten as "a=/new", without its old blanks. A missing key goes after its section's last key
// and before the blank line. A missing section is appended at the end, after a line end when the
// last line has none.
INSTANTIATE_TEST_SUITE_P(
    Table, IniUpdateCases,
    testing::Values(UpdateCase{"NewFile", "", "[a]\r\na=/new\r\n"},
                    UpdateCase{"ReplacedInPlace",
                               "; top\r\n[a]\r\n a = /old \r\nb=2\r\n[z]\r\nk=v\r\n",
                               "; top\r\n[a]\r\na=/new\r\nb=2\r\n[z]\r\nk=v\r\n"},
                    UpdateCase{"LfFileKeepsLf", "[z]\nk=v\n", "[z]\nk=v\n[a]\na=/new\n"},
                    UpdateCase{"AddedAfterSectionsLastKey", "[a]\r\nb=2\r\n\r\n[z]\r\nk=v\r\n",
                               "[a]\r\nb=2\r\na=/new\r\n\r\n[z]\r\nk=v\r\n"},
                    UpdateCase{"SectionWithoutLineEnd", "[a]", "[a]\r\na=/new\r\n"},
                    UpdateCase{"FileWithoutFinalLineEnd", "[z]\nk=v", "[z]\nk=v\n[a]\na=/new\n"},
                    // A lone CR already ends the last line: the new section stands on its own.
                    UpdateCase{"LastLineEndsInLoneCr", "[z]\rk=v\r", "[z]\rk=v\r[a]\r\na=/new\r\n"},
                    UpdateCase{"KeyAfterLoneCrReplaced", "[a]\ra=/old\rb=2", "[a]\ra=/new\rb=2"},
                    UpdateCase{"OtherSectionsSurvive",
                               "[service]\r\nsearch=h:1\r\n[a]\r\na=/old\r\n",
                               "[service]\r\nsearch=h:1\r\n[a]\r\na=/new\r\n"}),
    [](const auto& param) { return param.param.name; });

// A missing file gives the default, and reading must not create it.
TEST(IniFile, MissingFileYieldsDefaultAndCreatesNothing) {
    TempDir dir;
    std::string path = dir.File("yyst.ini");
    EXPECT_EQ(ReadIniValue(path, "a", "a", "/desk/"), "/desk/");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The first write creates a CRLF file, and the second replaces the value in place rather than
// adding a line.
TEST(IniFile, WriteThenReadBack) {
    TempDir dir;
    std::string path = dir.File("yyst.ini");
    ASSERT_TRUE(WriteIniValue(path, "a", "a", "/home/u/音乐"));
    EXPECT_EQ(ReadFileBytes(path), "[a]\r\na=/home/u/音乐\r\n");
    EXPECT_EQ(ReadIniValue(path, "a", "a", ""), "/home/u/音乐");
    ASSERT_TRUE(WriteIniValue(path, "a", "a", "/x"));
    EXPECT_EQ(ReadFileBytes(path), "[a]\r\na=/x\r\n");
    // No temporary file stays beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(IniFile, KeyWrittenAfterLoneCrReadsBack) {
    TempDir dir;
    std::string path = dir.File("yyst.ini");
    WriteFileBytes(path, "[z]\rk=v\r");
    ASSERT_TRUE(WriteIniValue(path, "a", "a", "/m"));
    EXPECT_EQ(ReadIniValue(path, "a", "a", "D"), "/m");
    EXPECT_EQ(ReadIniValue(path, "z", "k", "D"), "v");
}

// A line break in a value would cut it and could add a section of its own ("[service]").
TEST(IniFile, LineBreakInValueFailsAndKeepsTheFile) {
    TempDir dir;
    std::string path = dir.File("yyst.ini");
    ASSERT_TRUE(WriteIniValue(path, "a", "a", "/old"));
    const std::string before = ReadFileBytes(path);
    for (const char* value : {"/m\n[service]\nsearch=evil:1", "/m\r[service]", "a\r\nb"}) {
        EXPECT_FALSE(WriteIniValue(path, "a", "a", value)) << value;
        // A section name with a line break is refused the same way.
        EXPECT_FALSE(WriteIniValue(path, "a\n", "a", "/x"));
        EXPECT_EQ(ReadFileBytes(path), before);
    }
    // The [service] section the values tried to inject never reached the file.
    EXPECT_EQ(ReadIniValue(path, "service", "search", "none"), "none");
}

TEST(IniFile, UnwritableFolderFailsAndCreatesNothing) {
    // Even root cannot create files in /proc, so this holds in CI too.
    EXPECT_FALSE(WriteIniValue("/proc/yyst.ini", "a", "a", "/x"));
    EXPECT_FALSE(WriteIniValue("", "a", "a", "/x"));
    EXPECT_FALSE(WriteIniValue("/nonexistent-folder-q/yyst.ini", "a", "a", "/x"));
}

// The file read must agree with IniLookup run on the same bytes. The write must keep the original
// megabyte as its prefix and add the key after it.
TEST(IniFile, MegabyteOfGarbageIsReadAndKept) {
    TempDir dir;
    std::string path = dir.File("yyst.ini");
    std::string garbage;
    for (unsigned i = 0; i < 1024 * 1024; ++i)
        garbage.push_back(static_cast<char>(i * 7919u % 251));
    WriteFileBytes(path, garbage);
    EXPECT_EQ(ReadIniValue(path, "a", "a", "D"), IniLookup(garbage, "a", "a", "D"));
    ASSERT_TRUE(WriteIniValue(path, "a", "a", "/x"));
    std::string after = ReadFileBytes(path);
    EXPECT_EQ(after.substr(0, garbage.size()), garbage);
    EXPECT_EQ(ReadIniValue(path, "a", "a", "D"), "/x");
}

TEST(IniFile, OversizedFileIsNeitherReadNorReplaced) {
    TempDir dir;
    std::string path = dir.File("yyst.ini");
    // The text is MaxIniFileBytes plus the 12-byte "[a]\na=/kept\n" prefix, so it is over the
    // limit. The read returns the default despite the key being present, and the write fails
    // without changing the size.
    std::string big = "[a]\na=/kept\n" + std::string(MaxIniFileBytes, 'x');
    WriteFileBytes(path, big);
    EXPECT_EQ(ReadIniValue(path, "a", "a", "D"), "D");
    EXPECT_FALSE(WriteIniValue(path, "a", "a", "/x"));
    EXPECT_EQ(std::filesystem::file_size(path), big.size());
}

// A settings file kept by a dotfile manager is a link: a write goes through it to the file it
// names, relative links and chains of links included, and the links stay.
TEST(IniFile, WriteGoesThroughASymbolicLink) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("dotfiles"));
    WriteFileBytes(dir.File("dotfiles/yyst.ini"), "[b]\r\nb=1\r\n");
    // A relative link target is resolved from the link's own folder, so middle.ini leads into
    // dotfiles.
    std::filesystem::create_symlink("dotfiles/yyst.ini", dir.File("middle.ini"));
    std::filesystem::create_symlink(dir.File("middle.ini"), dir.File("yyst.ini"));
    const std::string path = dir.File("yyst.ini");
    ASSERT_TRUE(WriteIniValue(path, "a", "a", "/m"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("middle.ini")));
    // The write lands in the final file, after its existing section, and leaves only that one file
    // in dotfiles.
    EXPECT_EQ(ReadFileBytes(dir.File("dotfiles/yyst.ini")), "[b]\r\nb=1\r\n[a]\r\na=/m\r\n");
    EXPECT_EQ(ReadIniValue(path, "a", "a", "D"), "/m");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("dotfiles")), {}), 1);

    // A link to a file not made yet makes it.
    std::filesystem::create_symlink("dotfiles/new.ini", dir.File("new.ini"));
    ASSERT_TRUE(WriteIniValue(dir.File("new.ini"), "a", "a", "/n"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("new.ini")));
    EXPECT_EQ(ReadFileBytes(dir.File("dotfiles/new.ini")), "[a]\r\na=/n\r\n");
    // Links in a circle lead nowhere: the write fails.
    std::filesystem::create_symlink("loop2.ini", dir.File("loop1.ini"));
    std::filesystem::create_symlink("loop1.ini", dir.File("loop2.ini"));
    EXPECT_FALSE(WriteIniValue(dir.File("loop1.ini"), "a", "a", "/x"));
}

// The half-written copies of killed writes go on the next read or write of the file; one a
// writer is at work on, and the files beside that only look alike, stay.
TEST(IniFile, LitterOfKilledWritesIsRemoved) {
    // Runs once ending in a read and once ending in a write, since either must clear the
    // leftovers.
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "write" : "read");
        TempDir dir;
        const std::string path = dir.File("yyst.ini");
        WriteFileBytes(path, "[a]\r\na=/m\r\n");
        // Stands for the half-written copy a killed write leaves; it must be gone afterwards.
        WriteFileBytes(dir.File("yyst.ini.k1LL3d"), "[a]\r\na=");
        // A name beside the file with a suffix of the same length, which must stay.
        WriteFileBytes(dir.File("yyst.ini.backup"), "kept");
        std::string live = path + ".XXXXXX";
        // A temporary a writer is still working on, holding its lock until the close below; it
        // must survive.
        const int fd = CreateLockedTemporary(live);
        ASSERT_GE(fd, 0);
        if (byWrite) {
            ASSERT_TRUE(WriteIniValue(path, "a", "a", "/n"));
        } else {
            EXPECT_EQ(ReadIniValue(path, "a", "a", "D"), "/m");
        }
        EXPECT_FALSE(std::filesystem::exists(dir.File("yyst.ini.k1LL3d")));
        EXPECT_TRUE(std::filesystem::exists(dir.File("yyst.ini.backup")));
        EXPECT_TRUE(std::filesystem::exists(live));
        ::close(fd);
    }
}

}  // namespace
}  // namespace quillet
