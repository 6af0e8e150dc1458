/*
 * Opens REPORT.TXT without following links, refuses anything but a plain file, takes a flock lock
 * within a time limit, then checks that the name still leads to the locked file. The constructor
 * drives openOnce, which opens, locks through LockWithin and records the file's status. If
 * stillNamed finds the name no longer matches that status, it starts over.
 */
#include "repair/journal/LockedReport.h"

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/OpenFolder.h"
#include "platform/Process.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace pelmark {

namespace {

// Tries of the whole open-and-lock sequence while the name keeps changing, and also the bound on
// the create-or-open race in open.
constexpr int kReplacedRetries = 20;

// Polls a non-blocking flock every 10 ms, so a zero patience still makes one attempt. With the
// default 2000 ms that is roughly 200 tries.
bool LockWithin(int fd, Access access, std::chrono::milliseconds patience, const WhileWaiting& whileWaiting)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const int kind = access == Access::Read ? LOCK_SH : LOCK_EX;
    for (;;) {
        if (Sys().flock(fd, kind | LOCK_NB) == 0)
            return true;
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
            return true;  // a file system without locks: nothing to wait for
        // EINTR is retried like a held lock; any other error gives up at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

mode_t NewReportMode(const std::string& path)
{
    const mode_t mode = 0666 & ~CurrentUmask();
    const std::string folder = FolderPart(path);
    struct stat st {};
    // For example, umask 022 gives 0644, and in a set-group-ID folder that becomes 0664. A path
    // with no folder part is looked up as the current folder.
    if (Sys().fstatat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), &st, 0) == 0 && (st.st_mode & S_ISGID))
        return mode | 0660;
    return mode;
}

LockedReport::LockedReport(const std::string& path, Access access, std::chrono::milliseconds patience,
                           const WhileWaiting& whileWaiting)
    : path_(path)
{
    for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
        // False from openOnce means no report, with fd_ left invalid so exists() is false.
        if (!openOnce(access, patience, whileWaiting) || stillNamed())
            return;
        // The name now leads elsewhere. Forget created_ so that a file found existing on the next
        // try is not taken as made here.
        fd_.reset();
        created_ = false;
    }
    throw EFOpenError(path_, IoCodeText(io_code::kSharingViolation), file_cause::kLocked);
}

std::string LockedReport::readAll() const
{
    std::string text;
    char buffer[64 * 1024];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ReadSome(fd_.get(), buffer, sizeof buffer, at);
        if (n < 0)
            throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
        if (n == 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

void LockedReport::close()
{
    if (const int err = fd_.closeChecked())
        throw EWriteError(err);
}

// false: there is no report to read or change.
bool LockedReport::openOnce(Access access, std::chrono::milliseconds patience, const WhileWaiting& whileWaiting)
{
    if (!open(access))
        return false;
    // This first status only serves to refuse a non-plain file before any lock is taken on it.
    if (Sys().fstat(fd_.get(), &st_) != 0)
        throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
    if (!S_ISREG(st_.st_mode))
        throw EFOpenError(path_);
    // Only a file this open made gets the new-report mode; an existing report keeps its own.
    if (created_ && Sys().fchmod(fd_.get(), NewReportMode(path_)) != 0)
        throw EFCreateError(path_, errno);
    if (!LockWithin(fd_.get(), access, patience, whileWaiting))
        throw EFOpenError(path_, IoCodeText(io_code::kSharingViolation), file_cause::kLocked);
    // What the file holds now that no other program of ours writes it.
    if (Sys().fstat(fd_.get(), &st_) != 0)
        throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
    return true;
}

// false: no report, and none to be made.
bool LockedReport::open(Access access)
{
    // O_NOFOLLOW turns a link at the name into ELOOP, and O_NONBLOCK keeps an open of a FIFO from
    // waiting, so openOnce can refuse it.
    constexpr int kNoWait = O_NOFOLLOW | O_NONBLOCK;
    if (access == Access::Append) {
        // Made here, or there already: which, tells whether the mode is
        // ours to give.
        for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
            fd_ = OpenAt(AT_FDCWD, path_.c_str(), kNoWait | O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0666);
            if (fd_.valid()) {
                created_ = true;
                return true;
            }
            // A link at the name also fails O_EXCL with EEXIST; the plain open then fails with
            // ELOOP and is refused below.
            if (errno == EEXIST)
                fd_ = OpenAt(AT_FDCWD, path_.c_str(), kNoWait | O_RDWR | O_APPEND);
            if (fd_.valid())
                return true;
            // A missing folder also gives ENOENT, so it uses up the tries and ends as
            // EFCreateError with ENOENT.
            if (errno != ENOENT)
                break;  // ENOENT: deleted between the two opens
        }
        if (errno == ELOOP)
            throw EFOpenError(path_);
        throw EFCreateError(path_, errno == EISDIR ? file_cause::kNotPlain : errno);
    }
    fd_ = OpenAt(AT_FDCWD, path_.c_str(), kNoWait | (access == Access::Read ? O_RDONLY : O_RDWR));
    if (fd_.valid())
        return true;
    if (errno == ELOOP)
        throw EFOpenError(path_);
    if (errno == ENOENT)
        return false;
    throw EFOpenError(path_, IoCodeText(IoCodeFromErrno(errno)), errno);
}

bool LockedReport::stillNamed() const
{
    struct stat named {};
    // Compared without following links, so a link now at the name counts as another file, and a
    // missing name as replaced.
    return Sys().fstatat(AT_FDCWD, path_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == st_.st_dev && named.st_ino == st_.st_ino;
}

}  // namespace pelmark
