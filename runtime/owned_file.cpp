#include "runtime/owned_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "text/code_pages.h"

namespace quillet {
namespace {

// A lock on the whole file, owned by the open file description: another open() of the same
// file, in this process or another, cannot take it meanwhile.
bool Lock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The name still names the open file (it was not renamed or removed meanwhile).
bool NamesFile(int fd, const std::string& fsPath) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(fsPath.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsTemplateCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

OwnedFile::~OwnedFile() {
    Release();
}

OwnedFile::OwnedFile(OwnedFile&& other) noexcept
    : fsPath_(std::move(other.fsPath_)), fd_(std::exchange(other.fd_, -1)) {}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
        Release();
        fsPath_ = std::move(other.fsPath_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OwnedFile::Claim OwnedFile::Take(std::string_view path) {
    Release();
    const std::string fsPath = GbkToUtf8(UpToNul(path)).str();
    if (fsPath.empty()) return Claim::Failed;
    // The owner before us may rename or remove the file between our open and our lock: then
    // the lock is on a file that no longer has this name, and the name is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            OpenRetrying(fsPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return Claim::Failed;
        if (!IsRegular(fd)) {
            ::close(fd);
            return Claim::Failed;
        }
        if (!Lock(fd)) {
            const int error = errno;
            ::close(fd);
            return error == EAGAIN || error == EACCES ? Claim::Busy : Claim::Failed;
        }
        if (NamesFile(fd, fsPath)) {
            fsPath_ = fsPath;
            fd_ = fd;
            return Claim::Owned;
        }
        ::close(fd);
    }
    return Claim::Failed;
}

bool OwnedFile::Remove() {
    if (fd_ < 0) return false;
    const bool removed = NamesFile(fd_, fsPath_) && ::unlink(fsPath_.c_str()) == 0;
    Release();
    return removed;
}

bool OwnedFile::Release() {
    if (fd_ < 0) return true;
    const int fd = std::exchange(fd_, -1);
    fsPath_.clear();
    return ::close(fd) == 0 || errno == EINTR;
}

int CreateLockedTemporary(std::string& fsTemplate) {
    // A cleaner may take a new file for litter before its lock is in place; it removes it
    // then, and another name is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string candidate = fsTemplate;
        const int fd = ::mkostemp(candidate.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        if (Lock(fd) && NamesFile(fd, candidate)) {
            fsTemplate = std::move(candidate);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

bool IsTemporaryName(std::string_view name, std::string_view stem) {
    if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem) return false;
    bool word = true;
    for (const char c : name.substr(stem.size())) {
        if (!IsTemplateCharacter(c)) return false;
        word = word && c >= 'a' && c <= 'z';
    }
    return !word;
}

void RemoveStaleTemporaries(const std::string& fsFolder,
                            const std::function<bool(std::string_view name)>& isTemporary) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(fsFolder.c_str()), ::closedir);
    if (!folder) return;
    const std::string prefix =
        fsFolder.empty() || fsFolder.back() == '/' ? fsFolder : fsFolder + "/";
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !isTemporary(name)) continue;
        const std::string path = prefix + std::string(name);
        // Opened for writing only to take the lock; nothing is written.
        const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // Held under our lock while it goes, so that no writer takes it up meanwhile.
        if (IsRegular(fd) && Lock(fd) && NamesFile(fd, path)) ::unlink(path.c_str());
        ::close(fd);
    }
}

}  // namespace quillet
