#include "platform/HostFiles.h"

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/FileCopy.h"
#include "platform/FileIo.h"
#include "platform/SambaOpeners.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pelmark {

namespace {

bool IsHiddenName(const std::string& leaf)
{
    return !leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..";
}

// A file system that keeps no locks: nothing to wait for, nobody to mind.
bool LocksUnsupported(int err)
{
    return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP;
}

struct flock WholeFile(short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end, however far the file grows
    return whole;
}

// Any lock another process holds on the file, flock or fcntl, makes it in
// use. Our own locks stay on until the descriptor is closed; they are
// open-file-description locks, so closing some other descriptor of the same
// file (a probe, the copy) cannot drop them. A file opened only to be read
// takes a read lock, which keeps writers' locks out, and looks for readers'.
void LockExclusively(int fd, bool writable)
{
    if (Sys().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EInOutError(io_code::kSharingViolation);
        if (!LocksUnsupported(errno))
            ThrowErrno(errno);
    }
    struct flock whole = WholeFile(writable ? F_WRLCK : F_RDLCK);
    if (Sys().fcntlLock(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            throw EInOutError(io_code::kSharingViolation);
        if (!LocksUnsupported(errno))
            ThrowErrno(errno);
        return;
    }
    if (writable)
        return;
    struct flock other = WholeFile(F_WRLCK);
    if (Sys().fcntlLock(fd, F_OFD_GETLK, &other) != 0) {
        if (!LocksUnsupported(errno))
            ThrowErrno(errno);
    } else if (other.l_type != F_UNLCK) {
        throw EInOutError(io_code::kSharingViolation);
    }
}

class PosixDataFile : public DataFile {
public:
    PosixDataFile(Fd fd, const struct stat& st) : fd_(std::move(fd)), st_(st) {}

    int64_t size() const override { return st_.st_size; }

    int64_t refreshSize() override
    {
        if (Sys().fstat(fd_.get(), &st_) != 0)
            ThrowErrno(errno);
        return st_.st_size;
    }

    FileIdentity identity() const override { return {st_.st_dev, st_.st_ino}; }
    FileOwner owner() const override { return {st_.st_uid, st_.st_gid}; }
    FileStamp stamp() const override { return StampOf(st_); }
    uint32_t permissions() const override { return st_.st_mode & 07777; }
    uint64_t linkCount() const override { return st_.st_nlink; }

    void readBlock(int64_t offset, void* buffer, size_t count) override
    {
        ReadBlockAt(fd_.get(), buffer, count, offset);
    }

    void writeBlock(int64_t offset, const void* buffer, size_t count) override
    {
        WriteBlockAt(fd_.get(), buffer, count, offset);
    }

    void truncate(int64_t size) override
    {
        if (Sys().ftruncate(fd_.get(), size) != 0)
            ThrowErrno(errno);
    }

    bool holdsOnlyZeros() override
    {
        std::vector<char> buffer(64 * 1024);
        for (off_t at = 0;;) {
            off_t data = Sys().lseek(fd_.get(), at, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                return true;  // nothing but a hole from here to the end
            if (data < 0 && errno != EINVAL)
                ThrowErrno(errno);
            if (data < 0)
                data = at;  // a file system that cannot tell: every byte is read
            const ssize_t n = ReadSome(fd_.get(), buffer.data(), buffer.size(), data);
            if (n < 0)
                ThrowErrno(errno);
            if (n == 0)
                return true;
            if (std::any_of(buffer.begin(), buffer.begin() + n, [](char c) { return c != 0; }))
                return false;
            at = data + n;
        }
    }

    void sync() override
    {
        if (Sys().fsync(fd_.get()) != 0)
            ThrowErrno(errno);
    }

    void dropCached(int64_t offset, int64_t length) noexcept override
    {
        Sys().fadvise(fd_.get(), offset, length, POSIX_FADV_DONTNEED);
    }

    void copyInto(AtomicFile& target, const DataFile* attributesOf, const BetweenPieces& betweenPieces) override
    {
        struct stat now {};
        if (Sys().fstat(fd_.get(), &now) != 0)
            ThrowErrno(errno);
        const int from = attributesOf != nullptr ? attributesOf->descriptor() : fd_.get();
        struct stat attributes = now;
        if (attributesOf != nullptr && Sys().fstat(from, &attributes) != 0)
            ThrowErrno(errno);
        CopyOpenFile(fd_.get(), now, target.fd(), from, attributes, betweenPieces);
        target.flush();
    }

    int descriptor() const override { return fd_.get(); }

    void close() override
    {
        if (const int err = fd_.closeChecked())
            ThrowErrno(err);
    }

private:
    Fd fd_;
    struct stat st_;
};

bool StatNoFollow(const FileRef& file, struct stat& st)
{
    return Sys().fstatat(file.dirFd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::optional<FileAttributes> PosixHostFiles::attributes(const FileRef& file)
{
    struct stat st {};
    if (!StatNoFollow(file, st))
        return std::nullopt;
    FileAttributes result;
    result.regularFile = S_ISREG(st.st_mode);
    if (S_ISDIR(st.st_mode))
        result.bits |= attr::kDirectory;
    else
        result.bits |= attr::kArchive;
    if (IsHiddenName(file.leafName()))
        result.bits |= attr::kHidden;
    // Read-only is the user's own "do not touch", a property of the file: no
    // write bit at all, for root too. A file this process may not write for
    // another reason (another owner, a read-only mount) is not read-only;
    // mayWrite() tells that.
    if ((st.st_mode & 0222) == 0 || !S_ISREG(st.st_mode))
        result.bits |= attr::kReadOnly;
    return result;
}

bool PosixHostFiles::folderExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && Sys().fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool PosixHostFiles::fileExists(const FileRef& file)
{
    struct stat st {};
    return !file.name.empty() && StatNoFollow(file, st) && !S_ISDIR(st.st_mode);
}

std::unique_ptr<DataFile> PosixHostFiles::openFile(const FileRef& file, OpenMode mode)
{
    // O_NOFOLLOW: a link named like a table is not the table it points to.
    // O_NONBLOCK: a FIFO named like a table must not hang the walk in open().
    Fd fd = OpenAt(file, (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK);
    if (!fd.valid())
        ThrowErrno(errno);
    struct stat st {};
    if (Sys().fstat(fd.get(), &st) != 0)
        ThrowErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(io_code::kAccessDenied);
    if (mode != OpenMode::ReadOnly)
        LockExclusively(fd.get(), mode == OpenMode::ReadWrite);
    return std::make_unique<PosixDataFile>(std::move(fd), st);
}

std::optional<FileOwner> PosixHostFiles::ownerOf(const FileRef& file)
{
    struct stat st {};
    if (!StatNoFollow(file, st))
        return std::nullopt;
    return FileOwner{st.st_uid, st.st_gid};
}

bool PosixHostFiles::mayWrite(const FileRef& file)
{
    struct stat st {};
    if (!StatNoFollow(file, st)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        ThrowErrno(errno);
    }
    // No write bit at all is the user's own "do not touch", for root too.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
        return false;
    return rightsAllowWriting(file);
}

bool PosixHostFiles::rightsAllowWriting(const FileRef& file)
{
    if (Sys().faccessat(file.dirFd, file.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY || errno == ENOENT)
        return false;
    ThrowErrno(errno);
}

bool PosixHostFiles::stillNames(const FileRef& file, const FileIdentity& identity)
{
    struct stat st {};
    return StatNoFollow(file, st) && S_ISREG(st.st_mode) && FileIdentity{st.st_dev, st.st_ino} == identity;
}

int PosixHostFiles::deleteFile(const FileRef& file)
{
    return Sys().unlinkat(file.dirFd, file.name.c_str(), 0) == 0 ? 0 : errno;
}

std::vector<RemoteOpener> PosixHostFiles::whoHasOpen(const FileIdentity& identity)
{
    return SambaOpenersOf(identity);
}

FileStamp StampOf(const struct stat& st)
{
    return {{st.st_dev, st.st_ino}, static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void SyncFolderOf(const FileRef& file)
{
    Fd opened;
    int folder = file.dirFd;
    if (folder == AT_FDCWD) {
        const auto slash = file.name.rfind('/');
        const std::string path = slash == std::string::npos ? "." : file.name.substr(0, slash + 1);
        opened = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
        if (!opened.valid())
            ThrowErrno(errno);
        folder = opened.get();
    }
    // Some file systems cannot flush a folder; the name is as safe there as
    // they make it.
    if (Sys().fsync(folder) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

}  // namespace pelmark
