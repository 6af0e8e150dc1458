#include "platform/HostFiles.h"

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmark {

namespace {

bool IsHiddenName(const std::string& leaf)
{
    return !leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..";
}

int OpenAt(const FileRef& file, int flags)
{
    int fd;
    do {
        fd = ::openat(file.dirFd, file.name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Any lock another process holds on the file, flock or fcntl, makes it in
// use. Our own locks stay on until the descriptor is closed; they are
// open-file-description locks, so closing some other descriptor of the same
// file (a probe, the copy) cannot drop them.
void LockExclusively(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EInOutError(io_code::kSharingViolation);
        if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
            ThrowErrno(errno);
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end, however far the file grows
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            throw EInOutError(io_code::kSharingViolation);
        if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
            ThrowErrno(errno);
    }
}

// Three outcomes kept apart: the whole block, a short one (`shortCode`), an
// error (its errno's code). `step(done)` moves what it can from `done` on.
template <class Step>
void MoveWholeBlock(size_t count, int shortCode, Step step)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = step(done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            throw EInOutError(shortCode);
        done += static_cast<size_t>(n);
    }
}

class PosixTableFile : public TableFile {
public:
    PosixTableFile(Fd fd, const struct stat& st) : fd_(std::move(fd)), st_(st) {}

    int64_t size() const override { return st_.st_size; }

    int64_t refreshSize() override
    {
        if (::fstat(fd_.get(), &st_) != 0)
            ThrowErrno(errno);
        return st_.st_size;
    }

    FileIdentity identity() const override { return {st_.st_dev, st_.st_ino}; }
    uint64_t linkCount() const override { return st_.st_nlink; }

    void readBlock(int64_t offset, void* buffer, size_t count) override
    {
        auto* out = static_cast<char*>(buffer);
        MoveWholeBlock(count, io_code::kShortRead, [&](size_t done) {
            return ::pread(fd_.get(), out + done, count - done, offset + static_cast<int64_t>(done));
        });
    }

    void writeBlock(int64_t offset, const void* buffer, size_t count) override
    {
        const auto* in = static_cast<const char*>(buffer);
        MoveWholeBlock(count, io_code::kShortWrite, [&](size_t done) {
            return ::pwrite(fd_.get(), in + done, count - done, offset + static_cast<int64_t>(done));
        });
    }

    void sync() override
    {
        if (::fsync(fd_.get()) != 0)
            ThrowErrno(errno);
    }

    void copyTo(const FileRef& target) override
    {
        struct stat now {};
        if (::fstat(fd_.get(), &now) != 0)
            ThrowErrno(errno);
        CopyOpenFile(fd_.get(), now, target);
    }

    void close() override
    {
        if (const int err = fd_.closeChecked())
            ThrowErrno(err);
    }

private:
    Fd fd_;
    struct stat st_;
};

}  // namespace

std::optional<FileAttributes> PosixHostFiles::attributes(const FileRef& file)
{
    struct stat st {};
    if (::fstatat(file.dirFd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    FileAttributes result;
    result.regularFile = S_ISREG(st.st_mode);
    if (S_ISDIR(st.st_mode))
        result.bits |= attr::kDirectory;
    else
        result.bits |= attr::kArchive;
    if (IsHiddenName(file.leafName()))
        result.bits |= attr::kHidden;
    // Read-only is a property of the file: no write bit at all, or we may not
    // write it here (a read-only mount, say). Root's override of the mode
    // bits does not make such a file writable in this sense. Only a regular
    // file is asked about, so the access check cannot go through a link.
    if ((st.st_mode & 0222) == 0 || !S_ISREG(st.st_mode) ||
        ::faccessat(file.dirFd, file.name.c_str(), W_OK, AT_EACCESS) != 0)
        result.bits |= attr::kReadOnly;
    return result;
}

bool PosixHostFiles::folderExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixHostFiles::fileExists(const FileRef& file)
{
    struct stat st {};
    return !file.name.empty() && ::fstatat(file.dirFd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(st.st_mode);
}

std::unique_ptr<TableFile> PosixHostFiles::openTable(const FileRef& file, OpenMode mode)
{
    // O_NOFOLLOW: a link named like a table is not the table it points to.
    // O_NONBLOCK: a FIFO named like a table must not hang the walk in open().
    Fd fd(OpenAt(file, (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        ThrowErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        ThrowErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(io_code::kAccessDenied);
    if (mode == OpenMode::ReadWrite)
        LockExclusively(fd.get());
    return std::make_unique<PosixTableFile>(std::move(fd), st);
}

bool PosixHostFiles::stillNames(const FileRef& file, const FileIdentity& identity)
{
    struct stat st {};
    return ::fstatat(file.dirFd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           FileIdentity{st.st_dev, st.st_ino} == identity;
}

int PosixHostFiles::deleteFile(const FileRef& file)
{
    return ::unlinkat(file.dirFd, file.name.c_str(), 0) == 0 ? 0 : errno;
}

int PosixHostFiles::renameFile(const FileRef& from, const FileRef& to)
{
    if (::renameat(from.dirFd, from.name.c_str(), to.dirFd, to.name.c_str()) != 0)
        return errno;
    try {
        SyncFolderOf(to);
    } catch (const EInOutError&) {
        // The new name is in place; only its flush is in doubt.
    }
    return 0;
}

void SyncFolderOf(const FileRef& file)
{
    int rc;
    if (file.dirFd != AT_FDCWD) {
        rc = ::fsync(file.dirFd);
    } else {
        const auto slash = file.name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : file.name.substr(0, slash + 1);
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid())
            ThrowErrno(errno);
        rc = ::fsync(dir.get());
    }
    // Some file systems cannot flush a folder; the name is as safe there as
    // they make it.
    if (rc != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

}  // namespace pelmark
