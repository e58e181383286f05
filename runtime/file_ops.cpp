/*
 * Carries GBK path strings to Linux system calls by converting each one to UTF-8 through FsPath;
 * an empty converted path makes a call fail without touching the disk. Opens retry on EINTR, and
 * writes loop over short counts. RenameNoReplace tries renameat2 with RENAME_NOREPLACE first, then
 * a hard link plus unlink, then an exclusive empty claim followed by rename, all through the
 * replaceable CurrentRenameCalls table. FreeBytes reads through a replaceable fstatvfs pointer in
 * the same way.
 */
#include "runtime/file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "text/code_pages.h"

namespace quillet {
namespace {

// Empty output is the failure signal each caller checks, so an empty path never reaches open,
// lstat or unlink.
std::string FsPath(std::string_view gbkPath) {
    return GbkToUtf8(UpToNul(gbkPath)).str();
}

// AT_FDCWD on both sides resolves relative paths against the current directory, as rename(2) does.
int SystemRenameNoReplace(const char* from, const char* to) {
    // Called through syscall() so that the build does not depend on the libc wrapper.
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

int SystemLink(const char* from, const char* to) {
    return ::link(from, to);
}
int SystemUnlink(const char* path) {
    return ::unlink(path);
}
// The descriptor is closed at once: only the file's existence matters, as a claim on the name.
int SystemClaim(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    ::close(fd);
    return 0;
}
int SystemRename(const char* from, const char* to) {
    return ::rename(from, to);
}

// link() failing with one of these says the file system has no hard links at all.
bool NoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

RenameCalls SystemRenameCalls() {
    return {SystemRenameNoReplace, SystemLink, SystemUnlink, SystemClaim, SystemRename};
}

FreeBytesCall& CurrentFreeBytesCall() {
    // A function-local static, returned by reference, so a test can replace it and every later
    // FreeBytes call sees the replacement.
    static FreeBytesCall call = ::fstatvfs;
    return call;
}

std::int64_t FreeBytes(int fd) {
    struct statvfs info {};
    if (CurrentFreeBytesCall()(fd, &info) != 0) return -1;
    // f_bavail counts blocks free to unprivileged writers, in units of f_frsize; 1000 blocks of
    // 4096 bytes give 4096000. Both are widened before multiplying.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

RenameCalls& CurrentRenameCalls() {
    static RenameCalls calls = SystemRenameCalls();
    return calls;
}

Text RunDirectory() {
    // readlink adds no terminator, and a result that fills the whole 4096 bytes may be cut short,
    // so it counts as failure.
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size()) return {};
    exe.resize(static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    // A program in the root, such as "/prog", has its slash at 0 and yields "/" rather than an
    // empty name.
    return Utf8ToGbk(Utf8Bytes(slash == 0 ? std::string("/") : exe.substr(0, slash)));
}

bool PathExists(std::string_view path) {
    std::string fsPath = FsPath(path);
    if (fsPath.empty()) return false;
    struct stat st;
    // lstat does not follow a final symbolic link, so a dangling link still counts as existing.
    return lstat(fsPath.c_str(), &st) == 0;
}

bool RemoveFile(std::string_view path) {
    const std::string fsPath = FsPath(path);
    return !fsPath.empty() && ::unlink(fsPath.c_str()) == 0;
}

int CreateForWriting(std::string_view path) {
    const std::string fsPath = FsPath(path);
    if (fsPath.empty()) return -1;
    int fd;
    do {
        fd = open(fsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteWholeFile(std::string_view path, std::string_view bytes) {
    const int fd = CreateForWriting(path);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    // An EINTR from close does not count as a failure; any other close error does, since close can
    // report a write that never reached the file.
    if (close(fd) != 0 && errno != EINTR) ok = false;
    return ok;
}

bool WriteNewFile(std::string_view path, std::string_view bytes) {
    const std::string fsPath = FsPath(path);
    if (fsPath.empty()) return false;
    int fd;
    do {
        fd = open(fsPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (close(fd) != 0 && errno != EINTR) ok = false;
    // O_EXCL guarantees the file was made by this call, so removing it on failure cannot delete
    // anyone else's file.
    if (!ok) unlink(fsPath.c_str());
    return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write with bytes still left counts as failure, so the loop cannot spin
        // forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadWholeFile(std::string_view path, Bytes& bytes, std::size_t limit) {
    bytes.clear();
    std::string fsPath = FsPath(path);
    if (fsPath.empty()) return false;
    int fd;
    do {
        fd = open(fsPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    // Only regular files are read; a folder or device fails before any read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // Checked before appending, so bytes never grows past limit; a file of exactly limit bytes
        // is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
    std::string fsFrom = FsPath(from);
    std::string fsTo = FsPath(to);
    if (fsFrom.empty() || fsTo.empty()) return false;
    const RenameCalls& calls = CurrentRenameCalls();
    if (calls.renameNoReplace(fsFrom.c_str(), fsTo.c_str()) == 0) return true;
    // Kernels or file systems without RENAME_NOREPLACE: a hard link fails on an existing
    // target just as well, and the old name is removed once the new one stands.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // If the old name cannot be removed, the new link is removed too, so both names stay as they
    // were.
    if (calls.link(fsFrom.c_str(), fsTo.c_str()) == 0) {
        if (calls.unlink(fsFrom.c_str()) != 0) {
            calls.unlink(fsTo.c_str());
            return false;
        }
        return true;
    }
    // FAT and exFAT have neither: the name is claimed by creating it exclusively, and only
    // our own empty claim is then replaced.
    if (!NoHardLinks(errno)) return false;
    // The claim fails when the target exists, which keeps rename(2) from replacing another file;
    // rename then replaces only the empty file just made.
    if (calls.claim(fsTo.c_str()) != 0) return false;
    if (calls.rename(fsFrom.c_str(), fsTo.c_str()) != 0) {
        // errno is saved so that the cleanup unlink cannot overwrite the rename's error for the
        // caller.
        const int error = errno;
        calls.unlink(fsTo.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace quillet
