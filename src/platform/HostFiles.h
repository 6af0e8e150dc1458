#pragma once
// The file services the table check, its repair and the journal's restores
// reach the disk through. An interface, so that a test can fail one step of
// a repair (a copy, a short write) where it stands; PosixHostFiles is the
// real thing, and every system call it makes goes through the call table of
// SystemCalls.h, where the fault sweep fails them one at a time. The report
// file is not read or written through here: it uses the call table
// directly, and shares only the stamps and the folder flush below.
//
// No call here follows a symbolic link at the last step of a name: a link
// named like a table or a backup is something else, never what it points to.

#include "platform/AtomicFile.h"
#include "platform/FileCopy.h"
#include "platform/FileRef.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

namespace attr {
inline constexpr uint32_t kReadOnly = 0x01;
inline constexpr uint32_t kHidden = 0x02;
inline constexpr uint32_t kSystem = 0x04;
inline constexpr uint32_t kVolumeLabel = 0x08;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kArchive = 0x20;
inline constexpr uint32_t kAny = 0x3F;
}  // namespace attr

struct FileAttributes {
    uint32_t bits = 0;
    bool regularFile = false;  // not a folder, link, FIFO, socket or device
};

// Which file a name led to: the same pair means the very same file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file as it was at one moment. A file deleted and another made under its
// name may well get its inode number; never its change time.
struct FileStamp {
    FileIdentity identity;
    int64_t changeTimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Who owns a file.
struct FileOwner {
    uid_t user = 0;
    gid_t group = 0;
    bool operator==(const FileOwner&) const = default;
};

// A client of this machine's Samba server that has a file open.
struct RemoteOpener {
    std::string machine;  // the client, as the server names it
    std::string user;
    bool operator==(const RemoteOpener&) const = default;
};

enum class OpenMode {
    ReadOnly,   // to be read: no lock, and nobody's minded
    ReadWrite,  // to be written: our locks, and none of anyone else's
    HoldOnly,   // to be held while a file that belongs to it is written: our locks, as ReadWrite takes them,
                // on a file that is only read (the user's read-only mark does not stand in the way)
};

// One open file of a table's: the table, its memo or index file, or a
// backup. Reads and writes move whole blocks at an offset: fewer bytes than
// asked is code 100 (read) or 101 (write).
class DataFile {
public:
    virtual ~DataFile() = default;
    // The size when opened, or when last refreshed.
    virtual int64_t size() const = 0;
    // Looks at the size again: a live program may have grown the file since.
    virtual int64_t refreshSize() = 0;
    virtual FileIdentity identity() const = 0;
    virtual FileOwner owner() const = 0;
    virtual FileStamp stamp() const = 0;
    // The permission bits (07777) when opened, or when last refreshed.
    virtual uint32_t permissions() const = 0;
    // Names the file has in its file system (more than 1: hard links).
    virtual uint64_t linkCount() const = 0;
    virtual void readBlock(int64_t offset, void* buffer, size_t count) = 0;
    // Every byte of the file is 0 (an empty file's too). Holes are passed
    // over unread, and the reading stops at the first other byte.
    virtual bool holdsOnlyZeros() = 0;
    virtual void writeBlock(int64_t offset, const void* buffer, size_t count) = 0;
    // Cuts the file short at `size`, through this very descriptor (never by
    // its name).
    virtual void truncate(int64_t size) = 0;
    // Flushes what was written to the disk.
    virtual void sync() = 0;
    // Lets the kernel forget what it keeps of [offset, offset + length)
    // (0: to the end), so the next read goes to the disk, where the file
    // system honours it.
    virtual void dropCached(int64_t offset, int64_t length) noexcept = 0;
    // Byte-for-byte copy of this very file (not of whatever its name names
    // now) into the new file `target`, which is still to be committed. The
    // copy keeps owner and group where this process may set them (and drops
    // the set-user-ID, set-group-ID and sticky bits where it may not, as cp
    // -p does), mode, extended attributes and modification time, and is on
    // disk (flushed and closed) before this returns. `attributesOf`: the
    // file whose owner, group, mode and extended attributes the copy takes
    // instead of this one's (a restore keeps the table's: its owner's
    // latest choice). `betweenPieces` runs after each piece of at most
    // kCopyPieceBytes and may throw to stop the copy. Throws EInOutError;
    // the target is then discarded with its AtomicFile.
    virtual void copyInto(AtomicFile& target, const DataFile* attributesOf = nullptr,
                          const BetweenPieces& betweenPieces = {}) = 0;
    // The open file, for a copy that takes this file's attributes.
    virtual int descriptor() const = 0;
    // Closes and reports a failing close; the destructor closes silently.
    virtual void close() = 0;
};

class HostFiles {
public:
    virtual ~HostFiles() = default;

    // None when the path is missing or cannot be examined. A link is
    // described as itself (not a regular file), never as its target.
    virtual std::optional<FileAttributes> attributes(const FileRef& file) = 0;
    virtual bool folderExists(const std::string& path) = 0;
    // Something that is not a folder is there (a dangling link counts).
    virtual bool fileExists(const FileRef& file) = 0;

    // Opens an existing regular file; a link, FIFO or device fails (code 3
    // for a link, 5 for the rest) without blocking. ReadOnly takes no lock
    // and minds nobody's. ReadWrite and HoldOnly fail with code 32 while
    // another process holds any lock on it, and then hold locks of their own
    // that keep every other taker out until the file is closed.
    virtual std::unique_ptr<DataFile> openFile(const FileRef& file, OpenMode mode) = 0;

    // The owner of what the name names (a link as itself); none when it is
    // gone.
    virtual std::optional<FileOwner> ownerOf(const FileRef& file) = 0;

    // This user may write the file the name names (a regular file with a
    // write bit, on a writable mount, that this user is let write). False
    // for a file that is gone; a failure to tell raises EInOutError.
    virtual bool mayWrite(const FileRef& file) = 0;
    // The same with the read-only mark (no write bit at all) aside: what
    // this user's rights allow. Root may write a marked file.
    virtual bool rightsAllowWriting(const FileRef& file) = 0;

    // The name still names that very file (a link to it does not count).
    virtual bool stillNames(const FileRef& file, const FileIdentity& identity) = 0;

    // 0 on success, else the errno of the failure.
    virtual int deleteFile(const FileRef& file) = 0;

    // The clients of this machine's Samba server that have the file open;
    // none when that cannot be known (not root, no Samba, no answer in time).
    virtual std::vector<RemoteOpener> whoHasOpen(const FileIdentity& identity) = 0;
};

class PosixHostFiles : public HostFiles {
public:
    std::optional<FileAttributes> attributes(const FileRef& file) override;
    bool folderExists(const std::string& path) override;
    bool fileExists(const FileRef& file) override;
    std::unique_ptr<DataFile> openFile(const FileRef& file, OpenMode mode) override;
    std::optional<FileOwner> ownerOf(const FileRef& file) override;
    bool mayWrite(const FileRef& file) override;
    bool rightsAllowWriting(const FileRef& file) override;
    bool stillNames(const FileRef& file, const FileIdentity& identity) override;
    int deleteFile(const FileRef& file) override;
    std::vector<RemoteOpener> whoHasOpen(const FileIdentity& identity) override;
};

// The stamp of a file from its stat.
FileStamp StampOf(const struct stat& st);

// Flushes the folder that holds `file`, so a new name in it survives a crash.
void SyncFolderOf(const FileRef& file);

}  // namespace pelmark
