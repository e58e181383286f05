#include "runtime/tags/song_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>

#include "runtime/file_ops.h"
#include "runtime/owned_file.h"
#include "runtime/picture_decoding.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

// What a tagged file is called while it is written, behind the song's name.
constexpr std::string_view TaggingSuffix = ".tagging.";

// "<song file>.tagging.XXXXXX" for mkostemp, the song's name cut at a UTF-8 character where
// the whole would be longer than a file name may be (255 bytes).
std::string TaggingTemplate(const std::string& fsPath) {
    constexpr std::size_t MaxNameBytes = 255;
    const std::size_t slash = fsPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = fsPath.substr(nameStart);
    const std::size_t room = MaxNameBytes - TaggingSuffix.size() - 6;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return fsPath.substr(0, nameStart) + name + std::string(TaggingSuffix) + "XXXXXX";
}

// Closes a descriptor when the scope ends.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    /// Closes now; false when the close reports a failed write.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

  private:
    int fd_;
};

// Copies everything from `offset` of `from` on to the end of `to`.
bool CopyFrom(int from, off_t offset, int to) {
    if (::lseek(from, offset, SEEK_SET) != offset) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    }
}

TagLib::String Utf8String(std::string_view gbk) {
    return TagLib::String(GbkToUtf8(UpToNul(gbk)).str(), TagLib::String::UTF8);
}

void AddText(TagLib::ID3v2::Tag& tag, const char* id, std::string_view gbk) {
    const TagLib::String text = Utf8String(gbk);
    if (text.isEmpty()) return;
    // UTF-16 with a byte-order mark: the text encoding ID3v2.3 has for all of Unicode.
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id),
                                                                          TagLib::String::UTF16);
    frame->setText(text);
    tag.addFrame(frame.release());
}

void AddCover(TagLib::ID3v2::Tag& tag, std::string_view cover) {
    auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(SniffPictureFormat(cover) == PictureFormat::Png ? "image/png"
                                                                       : "image/jpeg");
    frame->setPicture(TagLib::ByteVector(cover.data(), static_cast<unsigned int>(cover.size())));
    tag.addFrame(frame.release());
}

// The lyrics' language is not known: "XXX" says so.
const TagLib::ByteVector LyricsLanguage("XXX", 3);

void AddLyrics(TagLib::ID3v2::Tag& tag, const TimedLines& lyrics) {
    if (lyrics.empty()) return;
    TagLib::String text;
    TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList timed;
    for (const TimedLine& line : lyrics) {
        const TagLib::String lineText = Utf8String(line.text);
        if (!text.isEmpty()) text += "\n";
        text += lineText;
        const auto start =
            std::clamp<std::int64_t>(line.startMs, 0, std::numeric_limits<unsigned int>::max());
        timed.append({static_cast<unsigned int>(start), lineText});
    }
    auto plain = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF16);
    plain->setLanguage(LyricsLanguage);
    plain->setText(text);
    tag.addFrame(plain.release());
    auto synchronised =
        std::make_unique<TagLib::ID3v2::SynchronizedLyricsFrame>(TagLib::String::UTF16);
    synchronised->setLanguage(LyricsLanguage);
    synchronised->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
    synchronised->setType(TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics);
    synchronised->setSynchedText(timed);
    tag.addFrame(synchronised.release());
}

// What goes in front of the audio: a rendered tag, and where the old file's bytes that follow
// it start (past the tag it replaces).
struct NewTag {
    TagLib::ByteVector rendered;
    off_t keepFrom = 0;
};

enum class Plan { Write, Nothing, Unusable };

// Decides from what the file holds already, as TagLib sees it. A file without an ID3v2 or
// APE tag gets a new one (an ID3v1 tag alone counts as none: many players read only ID3v2);
// an ID3v2.3 or v2.4 tag at the file's start without lyrics takes the lyrics, when there
// are any; anything else stays as it is.
Plan PlanTag(const std::string& fsPath, const SongTags& tags, std::string_view cover, NewTag& out) {
    TagLib::FileStream stream(fsPath.c_str(), true);
    if (!stream.isOpen()) return Plan::Unusable;
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) return Plan::Unusable;
    if (file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        const unsigned int version = tag->header()->majorVersion();
        stream.seek(0);
        const bool atStart = stream.readBlock(3) == TagLib::ByteVector("ID3", 3);
        if (tags.lyrics.empty() || !atStart || (version != 3 && version != 4) ||
            !tag->frameList("USLT").isEmpty() || !tag->frameList("SYLT").isEmpty()) {
            return Plan::Nothing;
        }
        // Read before rendering, which sets the header to the new size.
        out.keepFrom = static_cast<off_t>(tag->header()->completeTagSize());
        AddLyrics(*tag, tags.lyrics);
        out.rendered = tag->render(version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
        return Plan::Write;
    }
    if (file.hasAPETag()) return Plan::Nothing;
    if (file.firstFrameOffset() < 0) return Plan::Unusable;
    TagLib::ID3v2::Tag tag;
    AddText(tag, "TIT2", tags.title);
    AddText(tag, "TPE1", tags.artist);
    AddText(tag, "TALB", tags.album);
    if (IsUsableCover(cover)) AddCover(tag, cover);
    AddLyrics(tag, tags.lyrics);
    if (tag.frameList().isEmpty()) return Plan::Nothing;
    // ID3v2.3, the version every common reader takes (many players and Windows read no v2.4).
    out.rendered = tag.render(TagLib::ID3v2::v3);
    return Plan::Write;
}

bool Tag(const std::string& fsPath, const SongTags& tags, std::string_view cover) {
    Fd original(::open(fsPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (original.get() < 0) return false;
    struct stat st;
    if (::fstat(original.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The new file replaces this one by a rename, which the folder allows even where the
    // file itself is read-only: ask for the file's own permission first.
    if (::access(fsPath.c_str(), W_OK) != 0) return false;

    NewTag tag;
    switch (PlanTag(fsPath, tags, cover, tag)) {
        case Plan::Unusable:
            return false;
        case Plan::Nothing:
            return true;
        case Plan::Write:
            break;
    }

    std::string tempPath = TaggingTemplate(fsPath);
    Fd temp(CreateLockedTemporary(tempPath));
    if (temp.get() < 0) return false;
    const bool written =
        ::fchmod(temp.get(), st.st_mode & 0777) == 0 &&
        WriteAll(temp.get(), std::string_view(tag.rendered.data(), tag.rendered.size())) &&
        CopyFrom(original.get(), tag.keepFrom, temp.get()) && temp.Close() &&
        ::rename(tempPath.c_str(), fsPath.c_str()) == 0;
    if (!written) ::unlink(tempPath.c_str());
    return written;
}

}  // namespace

void RemoveStaleTaggingTemporaries(std::string_view folder) {
    RemoveStaleTemporaries(GbkToUtf8(UpToNul(folder)).str(), [](std::string_view name) {
        const std::size_t suffix = name.rfind(TaggingSuffix);
        return suffix != std::string_view::npos &&
               IsTemporaryName(name.substr(suffix), TaggingSuffix);
    });
}

bool IsUsableCover(std::string_view bytes) {
    // Players show PNG and JPEG covers; a WebP one, though the preview shows it, is left out.
    const PictureFormat format = SniffPictureFormat(bytes);
    DecodedPicture picture;
    return bytes.size() <= MaxCoverBytes &&
           (format == PictureFormat::Png || format == PictureFormat::Jpeg) &&
           DecodePicture(bytes, picture);
}

bool AddSongTags(std::string_view path, const SongTags& tags, std::string_view cover) {
    const std::string fsPath = GbkToUtf8(UpToNul(path)).str();
    if (fsPath.empty()) return false;
    try {
        return Tag(fsPath, tags, cover);
    } catch (...) {
        return false;
    }
}

}  // namespace quillet
