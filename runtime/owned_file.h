#pragma once

// Files one writer owns while it writes them. The owner holds an open-file-description lock
// (F_OFD_SETLK) on the file, which every other opener in this process or another honours, so
// two downloads of one song never share a file and neither removes what the other writes.
// Temporaries made the same way tell a writer at work from litter a killed run left behind:
// nobody holds the litter's lock.

#include <functional>
#include <string>
#include <string_view>

namespace quillet {

class OwnedFile {
  public:
    enum class Claim {
        Owned,   ///< the file is ours until Release or Remove
        Busy,    ///< another writer holds it; nothing was touched
        Failed,  ///< it could not be opened or is no regular file
    };

    OwnedFile() = default;
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept;
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    /// Opens the file at the GBK `path` for reading and writing, creating it when missing
    /// and keeping what it holds, and takes its lock without waiting. A symbolic link is
    /// not followed.
    Claim Take(std::string_view path);
    /// The open file; -1 when none is owned.
    int Fd() const { return fd_; }
    bool Owned() const { return fd_ >= 0; }
    /// Removes the file when its name still names the file owned, and gives it up. False
    /// when nothing was removed.
    bool Remove();
    /// Closes the file, giving up its lock. False when the close reported a failed write.
    bool Release();

  private:
    std::string fsPath_{};
    int fd_ = -1;
};

/// Completes `fsTemplate` (a file-system path ending in "XXXXXX") as mkostemp does, creates
/// that file and locks it as an OwnedFile, so that RemoveStaleTemporaries leaves it alone
/// while its maker lives. The descriptor, or -1.
int CreateLockedTemporary(std::string& fsTemplate);

/// True when `name` is `stem` followed by six characters mkostemp may put for "XXXXXX". Six
/// small letters are taken for a word a person chose ("yyst.ini.backup"), never for litter:
/// one temporary in about 180 is spelt so and stays.
bool IsTemporaryName(std::string_view name, std::string_view stem);

/// Removes the regular files of the folder `fsFolder` (a file-system path) whose names
/// `isTemporary` accepts and whose lock nobody holds: the temporaries of killed runs.
void RemoveStaleTemporaries(const std::string& fsFolder,
                            const std::function<bool(std::string_view name)>& isTemporary);

}  // namespace quillet
