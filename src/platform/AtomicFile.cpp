#include "platform/AtomicFile.h"

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/HostFiles.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace pelmark {

namespace {

constexpr std::string_view kMark = ".pelmark-";
constexpr size_t kRandomLetters = 6;
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";


std::string RandomLetters()
{
    thread_local std::mt19937_64 generator(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string letters;
    for (size_t i = 0; i < kRandomLetters; ++i)
        letters += kLetters[pick(generator)];
    return letters;
}

}  // namespace

FileRef PrivateNameBeside(const FileRef& target, std::string_view mark)
{
    const std::string leaf = target.leafName();
    const std::string ending = std::string(mark) + RandomLetters();
    const bool fits = 1 + leaf.size() + ending.size() <= NAME_MAX;
    return target.sibling(fits ? "." + leaf + ending : ending);
}

bool HasPrivateMark(std::string_view name, std::string_view mark)
{
    if (name.size() < mark.size() + kRandomLetters || name[0] != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - kRandomLetters - mark.size());
    if (tail.substr(0, mark.size()) != mark)
        return false;
    return tail.substr(mark.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

AtomicFile::AtomicFile(const FileRef& target) : target_(target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = PrivateNameBeside(target_, kMark);
        // O_EXCL never follows a link and never takes over a file that is
        // there; 0600 keeps the bytes from others until the caller's mode.
        fd_ = OpenAt(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd_.valid())
            return;
        if (errno != EEXIST)
            ThrowErrno(errno);
    }
    ThrowErrno(EEXIST);
}

AtomicFile::~AtomicFile()
{
    // After an exchange the temporary name holds what stood under the
    // target's: never removed by a way out that did not decide to.
    if (committed_ || exchanged_)
        return;
    fd_.reset();
    Sys().unlinkat(temporary_.dirFd, temporary_.name.c_str(), 0);
}

void AtomicFile::flush()
{
    if (flushed_)
        return;
    if (Sys().fsync(fd_.get()) != 0)
        ThrowErrno(errno);
    if (const int err = fd_.closeChecked())
        ThrowErrno(err);
    flushed_ = true;
}

void AtomicFile::commit()
{
    flush();
    if (Sys().renameat(temporary_.dirFd, temporary_.name.c_str(), target_.dirFd, target_.name.c_str()) != 0)
        ThrowErrno(errno);
    committed_ = true;
    try {
        SyncFolderOf(target_);
    } catch (const EInOutError&) {
        // The new file is in place; only the flush of its name is in doubt.
    }
}

namespace {

// A plain file stands under the name: the only thing whose place a copy
// takes by trading names (a folder, a link or a FIFO is renamed over, or
// refuses it, as it always has).
bool PlainFileAt(const FileRef& file)
{
    struct stat st {};
    return Sys().fstatat(file.dirFd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

AtomicFile::Placed AtomicFile::commitExchanging()
{
    flush();
    if (!PlainFileAt(target_)) {
        commit();
        return Placed::Fresh;
    }
    Placed placed = Placed::Exchanged;
    if (Sys().renameat2(temporary_.dirFd, temporary_.name.c_str(), target_.dirFd, target_.name.c_str(),
                        RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            placed = Placed::Fresh;  // nothing to exchange with
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            struct stat st {};
            const bool there = Sys().fstatat(target_.dirFd, target_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            placed = there ? Placed::Replaced : Placed::Fresh;
        } else {
            ThrowErrno(errno);
        }
        if (Sys().renameat(temporary_.dirFd, temporary_.name.c_str(), target_.dirFd, target_.name.c_str()) != 0)
            ThrowErrno(errno);
        committed_ = true;
    } else {
        exchanged_ = true;
        // Something else took the plain file's place meanwhile: it goes
        // back where it was, and nothing is placed.
        if (!PlainFileAt(temporary_)) {
            const int err = undoExchange() ? EEXIST : EIO;
            throw EInOutError(IoCodeFromErrno(err), err);
        }
    }
    try {
        SyncFolderOf(target_);
    } catch (const EInOutError&) {
        // The new file is in place; only the flush of its name is in doubt.
    }
    return placed;
}

bool AtomicFile::undoExchange() noexcept
{
    if (!exchanged_)
        return false;
    if (Sys().renameat2(temporary_.dirFd, temporary_.name.c_str(), target_.dirFd, target_.name.c_str(),
                        RENAME_EXCHANGE) != 0)
        return false;
    exchanged_ = false;
    Sys().unlinkat(temporary_.dirFd, temporary_.name.c_str(), 0);
    committed_ = true;  // nothing of ours is left to remove
    try {
        SyncFolderOf(target_);
    } catch (...) {
    }
    return true;
}

void AtomicFile::dropDisplaced() noexcept
{
    if (!exchanged_)
        return;
    Sys().unlinkat(temporary_.dirFd, temporary_.name.c_str(), 0);
    exchanged_ = false;
    committed_ = true;
}

bool IsAtomicFileTemporary(std::string_view name)
{
    return HasPrivateMark(name, kMark);
}

}  // namespace pelmark
