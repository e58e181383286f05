/*
 * Tests AddSongTags and IsUsableCover on MP3 files built from synthetic frames in a temporary
 * folder whose file name is GBK text. A test writes the frames, may let TagLib tag the file first,
 * calls AddSongTags, and then checks the result two ways. It reads the raw bytes for the tag
 * header, frame encodings, untouched audio after the tag and no second file in the folder. It also
 * reads the file back through TagLib. The byte helpers parse the ID3v2 header and v2.3 frame
 * headers by hand, so those checks do not rest on TagLib's own reading. Failure cases check that a
 * false result leaves the file's bytes and the folder as they were.
 */
#include "runtime/tags/song_tags.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/picture_samples.h"
#include "tests/support/temp_dir.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// MPEG-1 Layer III frames, 128 kbit/s at 44.1 kHz (417 bytes each), whose payload bytes stay
// below 0x40: no frame sync, no tag signature can appear inside them.
std::string MakeMp3(int frames) {
    std::string mp3;
    for (int f = 0; f < frames; ++f) {
        mp3.append("\xFF\xFB\x90\x00", 4);
        // Payload byte i of frame f is (i*7+f) mod 64, so frame 0 at i=4 gives 28. Every payload
        // byte stays below 0x40, and each frame's bytes differ from the others'.
        for (int i = 4; i < 417; ++i) mp3 += static_cast<char>((i * 7 + f) % 0x40);
    }
    return mp3;
}

std::size_t Id3v2Size(const std::string& file) {
    // Anything not starting with "ID3" returns 0, including an empty or short string, and callers
    // read that as no tag. substr(0) on such a file then yields the whole file.
    if (file.compare(0, 3, "ID3") != 0 || file.size() < 10) return 0;
    std::size_t size = 0;
    // Bytes 6 to 9 hold the size as four 7-bit groups, with each high bit dropped. 00 00 02 01
    // gives 2<<7|1 = 257, and adding the 10-byte header gives 267, the offset of the first audio
    // byte.
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (static_cast<unsigned char>(file[static_cast<std::size_t>(i)]) & 0x7F);
    return size + 10;
}

std::string Utf8(const TagLib::String& text) {
    // The true argument asks TagLib for UTF-8 rather than Latin-1, so the result compares directly
    // with GbkToUtf8 output.
    return text.to8Bit(true);
}

bool OnlyFileIn(const TempDir& dir) {
    int count = 0;
    // Every entry counts, files and folders alike, so a temporary copy left beside the song makes
    // the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++count;
    }
    return count == 1;
}

// A song file in a temporary folder, named in GBK (UTF-8 on disk).
struct SongFile {
    TempDir dir;
    // Member order matters here: path reads dir and onDisk reads path, so they must stay declared
    // in this order.
    Text path = dir.Path().string() + "/歌手 - 歌名.mp3";
    // TagLib and the file helpers open the UTF-8 form, while AddSongTags is given the GBK path.
    std::string onDisk = GbkToUtf8(path).str();
};

const SongTags Sample{"晴天", "周杰伦 & 乐队", "叶惠美"};
// Names GBK lacks: Hangul, Latin with diaeresis, an emoji outside the BMP.
const SongTags Wide{"사랑해", "Björk", "🎵"};

// The content of the ID3v2.3 frame `id` in a tag at the start of `file` (v2.3 frame sizes are
// plain 32-bit numbers), or nothing.
std::string V23FrameContent(const std::string& file, const std::string& id) {
    // Frames begin after the 10-byte tag header, and the walk stops once a whole 10-byte frame
    // header no longer fits inside the tag.
    for (std::size_t at = 10; at + 10 <= Id3v2Size(file);) {
        std::size_t size = 0;
        // Bytes 4 to 7 of a frame header are its size in big-endian order, not counting the
        // header. 00 00 00 0F gives 15, so the next frame starts 25 bytes on.
        for (std::size_t i = 4; i < 8; ++i)
            size = size << 8 | static_cast<unsigned char>(file[at + i]);
        if (file.compare(at, 4, id) == 0) return file.substr(at + 10, size);
        // A zero size marks padding, and stopping here also keeps the walk from staying on one
        // offset for ever.
        if (size == 0) break;
        at += 10 + size;
    }
    // An empty result makes the caller's size check of 3 bytes fail for a frame that is absent.
    return {};
}

// Two cases, one of GBK names with a JPEG and one of wide names with a PNG, each checked by raw
// bytes and then through TagLib.
TEST(SongTags, WritesId3v23Utf16TextAndFrontCoverBeforeTheUntouchedAudio) {
    struct Case {
        const char* name;
        SongTags tags;
        std::string cover;
        const char* mime;
    };
    const Case cases[] = {{"jpeg", Sample, testing_support::MakeJpeg(24, 16), "image/jpeg"},
                          {"png", Wide, testing_support::MakePng(24, 16), "image/png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFile song;
        const std::string audio = MakeMp3(8);
        WriteFileBytes(song.onDisk, audio);

        ASSERT_TRUE(AddSongTags(song.path, c.tags, c.cover));

        const std::string tagged = ReadFileBytes(song.onDisk);
        const std::size_t tagSize = Id3v2Size(tagged);
        ASSERT_GT(tagSize, 10u);
        // Everything after the tag must equal the original frames byte for byte.
        EXPECT_TRUE(tagged.substr(tagSize) == audio);
        EXPECT_TRUE(OnlyFileIn(song.dir));  // no copy left beside it
        // As the bytes stand: version 2.3, and each text frame UTF-16 (encoding 1) with its
        // byte-order mark, so that a reader of v2.3 alone reads it.
        EXPECT_EQ(tagged.compare(0, 5, std::string("ID3\x03\x00", 5)), 0);
        // Pairs each v2.3 text frame id with the field it must carry.
        const std::pair<const char*, const Text*> texts[] = {
            {"TIT2", &c.tags.title}, {"TPE1", &c.tags.artist}, {"TALB", &c.tags.album}};
        for (const auto& [id, text] : texts) {
            const std::string content = V23FrameContent(tagged, id);
            ASSERT_GE(content.size(), 3u) << id;
            EXPECT_EQ(content.substr(0, 3), "\x01\xFF\xFE") << id;  // UTF-16, little-endian
            // rfind(x, 0) == 0 means the content after the encoding byte and mark starts with the
            // UTF-16LE bytes of the text. Whatever follows, such as a terminator, is not checked.
            EXPECT_EQ(
                content.substr(3, std::string::npos).rfind(GbkToUtf16Bytes(*text, true).str(), 0),
                0u)
                << id;
        }

        // The file is read back with audio properties, so TagLib's own parser must accept what was
        // written.
        TagLib::MPEG::File file(song.onDisk.c_str());
        ASSERT_TRUE(file.hasID3v2Tag());
        // Only an ID3v2 tag is added, so neither a v1 nor an APE tag may appear.
        EXPECT_FALSE(file.hasID3v1Tag());
        EXPECT_FALSE(file.hasAPETag());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        EXPECT_EQ(tag->header()->majorVersion(), 3u);
        EXPECT_EQ(Utf8(tag->title()), GbkToUtf8(c.tags.title));
        EXPECT_EQ(Utf8(tag->artist()), GbkToUtf8(c.tags.artist));
        EXPECT_EQ(Utf8(tag->album()), GbkToUtf8(c.tags.album));
        // Each text frame must occur exactly once, so a second copy in another encoding fails
        // here.
        for (const char* id : {"TIT2", "TPE1", "TALB"}) {
            const TagLib::ID3v2::FrameList& frames = tag->frameListMap()[id];
            ASSERT_EQ(frames.size(), 1u) << id;
            auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->textEncoding(), TagLib::String::UTF16) << id;
        }
        const TagLib::ID3v2::FrameList& pictures = tag->frameListMap()["APIC"];
        ASSERT_EQ(pictures.size(), 1u);
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        EXPECT_EQ(picture->mimeType(), c.mime);
        // The stored picture is compared in full with the cover passed in.
        EXPECT_EQ(std::string(picture->picture().data(), picture->picture().size()), c.cover);
    }
}

// A file that carries its own ID3v2.3 or APE tag, or a call with empty tags and no cover, must
// come back byte for byte with no leftover file, and the call must still succeed.
TEST(SongTags, FilesThatNeedNothingStayByteForByte) {
    struct Case {
        const char* name;
        std::function<void(TagLib::MPEG::File&)> tagItOwnWay;
        SongTags tags;
        std::string cover;
    };
    const std::string jpeg = testing_support::MakeJpeg(8, 8);
    const Case cases[] = {
        {"own ID3v2.3",
         [](TagLib::MPEG::File& f) {
             f.ID3v2Tag(true)->setTitle("Own");
             // The tag is saved as ID3v2.3 with StripNone, so only the v2 tag is written.
             f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
         },
         Sample, jpeg},
        {"own APE",
         [](TagLib::MPEG::File& f) {
             f.APETag(true)->setTitle("Own");
             f.save(TagLib::MPEG::File::APE);
         },
         Sample, jpeg},
        {"nothing to write", [](TagLib::MPEG::File&) {}, SongTags{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFile song;
        WriteFileBytes(song.onDisk, MakeMp3(8));
        {
            // The file is opened without reading audio properties, and the block closes it before
            // the bytes are captured.
            TagLib::MPEG::File file(song.onDisk.c_str(), false);
            c.tagItOwnWay(file);
        }
        const std::string before = ReadFileBytes(song.onDisk);

        EXPECT_TRUE(AddSongTags(song.path, c.tags, c.cover));
        EXPECT_TRUE(ReadFileBytes(song.onDisk) == before);
        EXPECT_TRUE(OnlyFileIn(song.dir));
    }
}

// Times are milliseconds, and the empty line at 1500 checks that a blank lyric line is kept in
// both frames.
const TimedLines SampleLyrics = {{0, "第一句"}, {1500, ""}, {61990, "사랑해 🎵"}};

// The lyrics frames of a tag as TagLib reads them: the USLT text and the SYLT lines.
struct ReadLyrics {
    std::string plain;
    std::vector<std::pair<unsigned int, std::string>> timed;
    // This starts true and only the checks below can clear it. An early return leaves it true but
    // plain and timed empty, and the callers' comparisons catch that.
    bool utf16 = true;
};

ReadLyrics LyricsIn(TagLib::ID3v2::Tag& tag) {
    ReadLyrics read;
    const TagLib::ID3v2::FrameList& plain = tag.frameListMap()["USLT"];
    const TagLib::ID3v2::FrameList& timed = tag.frameListMap()["SYLT"];
    EXPECT_EQ(plain.size(), 1u);
    EXPECT_EQ(timed.size(), 1u);
    // The expectations above record a wrong frame count, and returning here keeps front() off an
    // empty list.
    if (plain.size() != 1 || timed.size() != 1) return read;
    auto* uslt = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(plain.front());
    auto* sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(timed.front());
    if (!uslt || !sylt) return read;
    read.plain = Utf8(uslt->text());
    for (const auto& line : sylt->synchedText())
        read.timed.emplace_back(line.time, Utf8(line.text));
    // Four properties fold into one flag: both frames are UTF-16, SYLT times are absolute
    // milliseconds, and the SYLT content type is lyrics.
    read.utf16 =
        uslt->textEncoding() == TagLib::String::UTF16 &&
        sylt->textEncoding() == TagLib::String::UTF16 &&
        sylt->timestampFormat() == TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds &&
        sylt->type() == TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics;
    return read;
}

void ExpectSampleLyrics(TagLib::ID3v2::Tag& tag) {
    const ReadLyrics read = LyricsIn(tag);
    // The USLT text is the timed lines joined by newlines, so the empty second line shows as two
    // newlines in a row.
    EXPECT_EQ(read.plain, GbkToUtf8("第一句\n\n사랑해 🎵").str());
    const std::vector<std::pair<unsigned int, std::string>> timed = {
        {0u, GbkToUtf8("第一句").str()}, {1500u, ""}, {61990u, GbkToUtf8("사랑해 🎵").str()}};
    EXPECT_EQ(read.timed, timed);
    EXPECT_TRUE(read.utf16);
}

// Lyrics without a cover: the tag is v2.3, the title is still written and the audio after the tag
// is unchanged.
TEST(SongTags, LyricsGoInAsUnsynchronisedAndSynchronisedFrames) {
    SongFile song;
    const std::string audio = MakeMp3(8);
    WriteFileBytes(song.onDisk, audio);
    SongTags tags = Sample;
    tags.lyrics = SampleLyrics;

    ASSERT_TRUE(AddSongTags(song.path, tags, ""));

    const std::string tagged = ReadFileBytes(song.onDisk);
    EXPECT_TRUE(tagged.substr(Id3v2Size(tagged)) == audio);
    TagLib::MPEG::File file(song.onDisk.c_str());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
    EXPECT_EQ(Utf8(file.ID3v2Tag()->title()), GbkToUtf8(Sample.title));
    ExpectSampleLyrics(*file.ID3v2Tag());
}

// A song that comes with its own ID3v2 tag keeps every frame of it in its version, and gains
// the lyrics; a tag that has lyrics already, or an APE tag, is left as it is.
TEST(SongTags, LyricsJoinTheSongsOwnTagWhenItHasNone) {
    // Both ID3v2 versions are run, because the song's tag must keep the version it came in.
    for (const auto version : {TagLib::ID3v2::v3, TagLib::ID3v2::v4}) {
        SCOPED_TRACE(version == TagLib::ID3v2::v3 ? "v2.3" : "v2.4");
        SongFile song;
        const std::string audio = MakeMp3(8);
        WriteFileBytes(song.onDisk, audio);
        {
            TagLib::MPEG::File file(song.onDisk.c_str(), false);
            file.ID3v2Tag(true)->setTitle("Own");
            // This PRIV frame must survive AddSongTags, and addFrame passes its ownership to the
            // tag.
            auto* own = new TagLib::ID3v2::PrivateFrame;
            own->setOwner("maker");
            own->setData(TagLib::ByteVector("rid", 3));
            file.ID3v2Tag()->addFrame(own);
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version);
        }
        SongTags tags = Sample;
        tags.lyrics = SampleLyrics;

        // A cover is offered, yet the checks below expect none, since the song already has a tag.
        ASSERT_TRUE(AddSongTags(song.path, tags, testing_support::MakeJpeg(8, 8)));

        const std::string tagged = ReadFileBytes(song.onDisk);
        EXPECT_TRUE(tagged.substr(Id3v2Size(tagged)) == audio);
        EXPECT_TRUE(OnlyFileIn(song.dir));
        TagLib::MPEG::File file(song.onDisk.c_str());
        ASSERT_TRUE(file.hasID3v2Tag());
        TagLib::ID3v2::Tag& tag = *file.ID3v2Tag();
        EXPECT_EQ(tag.header()->majorVersion(), version == TagLib::ID3v2::v3 ? 3u : 4u);
        EXPECT_EQ(Utf8(tag.title()), "Own");  // its own texts win; no cover is added
        EXPECT_TRUE(tag.frameListMap()["APIC"].isEmpty());
        ASSERT_EQ(tag.frameListMap()["PRIV"].size(), 1u);
        auto* own = dynamic_cast<TagLib::ID3v2::PrivateFrame*>(tag.frameListMap()["PRIV"].front());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(Utf8(own->owner()), "maker");
        ExpectSampleLyrics(tag);

        // Lyrics do not go in twice.
        const std::string once = ReadFileBytes(song.onDisk);
        // Different lyrics on a second call must change nothing, because the tag now holds lyrics.
        tags.lyrics = {{5, "other"}};
        ASSERT_TRUE(AddSongTags(song.path, tags, ""));
        EXPECT_TRUE(ReadFileBytes(song.onDisk) == once);
    }
    // An APE-tagged song with lyrics to add stays byte for byte, and the call still reports
    // success.
    SongFile song;
    WriteFileBytes(song.onDisk, MakeMp3(8));
    {
        TagLib::MPEG::File file(song.onDisk.c_str(), false);
        file.APETag(true)->setTitle("Own");
        file.save(TagLib::MPEG::File::APE);
    }
    const std::string before = ReadFileBytes(song.onDisk);
    SongTags tags = Sample;
    tags.lyrics = SampleLyrics;
    EXPECT_TRUE(AddSongTags(song.path, tags, ""));
    EXPECT_TRUE(ReadFileBytes(song.onDisk) == before);
}

// A file with only an ID3v1 tag gets the ID3v2.3 tag too, for the players that read no v1;
// its v1 tag stays at the end, byte for byte.
TEST(SongTags, FileWithOnlyAnId3v1TagGetsTheV23TagAndKeepsIt) {
    SongFile song;
    WriteFileBytes(song.onDisk, MakeMp3(8));
    {
        TagLib::MPEG::File file(song.onDisk.c_str(), false);
        file.ID3v1Tag(true)->setTitle("Own");
        file.save(TagLib::MPEG::File::ID3v1);
    }
    const std::string before = ReadFileBytes(song.onDisk);
    // An ID3v1 tag is the last 128 bytes and starts with "TAG"; this confirms the setup before the
    // call.
    ASSERT_EQ(before.compare(before.size() - 128, 3, "TAG"), 0);
    const std::string cover = testing_support::MakeJpeg(8, 8);

    ASSERT_TRUE(AddSongTags(song.path, Sample, cover));

    const std::string after = ReadFileBytes(song.onDisk);
    EXPECT_EQ(after.compare(0, 4, "ID3\x03"), 0);
    // The whole earlier file, v1 tag included, must follow the new v2.3 tag unchanged.
    EXPECT_TRUE(after.substr(Id3v2Size(after)) == before);
    TagLib::MPEG::File file(song.onDisk.c_str());
    ASSERT_TRUE(file.hasID3v1Tag());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(Utf8(file.ID3v1Tag()->title()), "Own");
    EXPECT_EQ(Utf8(file.ID3v2Tag()->title()), GbkToUtf8(Sample.title));
    EXPECT_EQ(Utf8(file.ID3v2Tag()->artist()), GbkToUtf8(Sample.artist));
    EXPECT_EQ(Utf8(file.ID3v2Tag()->album()), GbkToUtf8(Sample.album));
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u);
}

TEST(SongTags, CoversThatCannotBeShownAreLeftOut) {
    std::string damagedPng = testing_support::MakePng(16, 16);
    // Half a PNG keeps a valid signature but loses its data.
    damagedPng.resize(damagedPng.size() / 2);
    std::string largeJpeg = testing_support::MakeJpeg(8, 8);
    // Zero bytes after the JPEG's end make it one byte over MaxCoverBytes while it still starts
    // like a JPEG, so only the size limit rejects it.
    largeJpeg.resize(MaxCoverBytes + 1, '\0');  // bytes after the picture's end

    std::string fullJpeg = testing_support::MakeJpeg(8, 8);
    fullJpeg.resize(MaxCoverBytes, '\0');
    // At exactly MaxCoverBytes the JPEG is still accepted, so the limit is inclusive.
    ASSERT_TRUE(IsUsableCover(fullJpeg));  // the limit itself is allowed

    const std::pair<const char*, std::string> cases[] = {
        {"no cover", ""},
        {"a page", "<html>not found</html>"},
        {"damaged PNG", damagedPng},
        {"GIF", testing_support::TinyGif()},
        {"WebP", testing_support::MakeWebp(16, 16, true)},
        {"JPEG over the limit", largeJpeg},
    };
    for (const auto& [name, cover] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsUsableCover(cover));
        SongFile song;
        WriteFileBytes(song.onDisk, MakeMp3(4));

        // An unusable cover does not make AddSongTags fail: the text frames are written and only
        // the APIC frame is left out.
        ASSERT_TRUE(AddSongTags(song.path, Sample, cover));
        TagLib::MPEG::File file(song.onDisk.c_str());
        ASSERT_TRUE(file.hasID3v2Tag());
        EXPECT_EQ(Utf8(file.ID3v2Tag()->title()), GbkToUtf8(Sample.title));
        EXPECT_TRUE(file.ID3v2Tag()->frameListMap()["APIC"].isEmpty());
    }
}

TEST(SongTags, FailuresLeaveTheFileAsItWas) {
    SongFile song;
    const std::string audio = MakeMp3(8);

    // Missing file.
    EXPECT_FALSE(AddSongTags(song.path, Sample, ""));
    // A failed call on a missing path must not create the file.
    EXPECT_FALSE(std::filesystem::exists(song.onDisk));
    EXPECT_FALSE(AddSongTags("", Sample, ""));

    // Not MPEG audio: an error page served in the song's place.
    WriteFileBytes(song.onDisk, "<html><body>404 Not Found</body></html>");
    EXPECT_FALSE(AddSongTags(song.path, Sample, ""));
    EXPECT_EQ(ReadFileBytes(song.onDisk), "<html><body>404 Not Found</body></html>");

    // No room for the tagged copy: writes past the file-size limit fail, as on a full disk.
    WriteFileBytes(song.onDisk, audio);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    // The limit leaves room for the audio plus 100 bytes, too little for a tag carrying a 64x64
    // JPEG, so writing the tagged copy fails partway.
    tight.rlim_cur = audio.size() + 100;
    // Ignoring SIGXFSZ turns a write past the limit into an error return instead of ending the
    // test process.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool tagged = AddSongTags(song.path, Sample, testing_support::MakeJpeg(64, 64));
    // The limit and the handler are restored before any expectation runs, so nothing later in the
    // run is cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(tagged);
    EXPECT_TRUE(ReadFileBytes(song.onDisk) == audio);
    // No partial copy may remain in the folder after the failure.
    EXPECT_TRUE(OnlyFileIn(song.dir));
}

TEST(SongTags, ReadOnlyFileIsNotReplaced) {
    // Root ignores file permissions, so the write would succeed and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    SongFile song;
    const std::string audio = MakeMp3(8);
    WriteFileBytes(song.onDisk, audio);
    // With read permission only, AddSongTags must fail and leave the file as it was.
    std::filesystem::permissions(song.onDisk, std::filesystem::perms::owner_read);
    EXPECT_FALSE(AddSongTags(song.path, Sample, ""));
    EXPECT_TRUE(ReadFileBytes(song.onDisk) == audio);
    EXPECT_TRUE(OnlyFileIn(song.dir));
}

}  // namespace
}  // namespace quillet
