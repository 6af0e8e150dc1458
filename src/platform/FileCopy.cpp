#include "platform/FileCopy.h"

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace pelmark {

namespace {

// The file system has no such thing (owners, attributes), or this process
// may not set it: as cp -p, not an error.
bool NotKeptHere(int err)
{
    return err == EPERM || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

bool KernelCannotCopy(int err)
{
    return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP;
}

// Copies what the file holds, however it has grown or shrunk since `size`
// was taken. The kernel copies without a round trip through us where it
// can; where it cannot, the plain loop takes over from where it stopped.
// Each piece is at most kCopyPieceBytes, with `betweenPieces` after it.
void CopyContents(int from, int to, int64_t size, const BetweenPieces& betweenPieces)
{
    off_t in = 0, out = 0;
    bool kernelCopies = true;
    auto pieceDone = [&betweenPieces] {
        if (betweenPieces)
            betweenPieces();
    };
    while (kernelCopies && in < size) {
        const auto count = static_cast<size_t>(std::min<int64_t>(size - in, kCopyPieceBytes));
        const ssize_t n = Sys().copyFileRange(from, &in, to, &out, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && KernelCannotCopy(errno))
            kernelCopies = false;
        else if (n < 0)
            ThrowErrno(errno);
        else if (n == 0)
            return;  // the file shrank meanwhile: what is there is copied
        else
            pieceDone();
    }
    std::vector<char> buffer(64 * 1024);
    for (int64_t sincePiece = 0;;) {
        const ssize_t n = ReadSome(from, buffer.data(), buffer.size(), in);
        if (n < 0)
            ThrowErrno(errno);
        if (n == 0)
            return;
        WriteBlockAt(to, buffer.data(), static_cast<size_t>(n), out);
        in += n;
        out += n;
        sincePiece += n;
        if (sincePiece >= kCopyPieceBytes) {
            sincePiece = 0;
            pieceDone();
        }
    }
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The names of `fd`'s extended attributes; none where the file system has
// no such thing.
std::vector<std::string> AttributeNames(int fd)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t needed = Sys().flistxattr(fd, nullptr, 0);
        if (needed < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return {};
        if (needed < 0)
            ThrowErrno(errno);
        if (needed == 0)
            return {};
        list.resize(static_cast<size_t>(needed));
        const ssize_t got = Sys().flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue;  // one was added meanwhile
        if (got < 0)
            ThrowErrno(errno);
        list.resize(static_cast<size_t>(got));
        break;
    }
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        const size_t length = std::strlen(list.data() + at);
        if (length > 0)
            names.emplace_back(list.data() + at, length);
        at += length + 1;
    }
    return names;
}

// false: the attribute went away meanwhile.
bool AttributeValue(int fd, const std::string& name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t needed = Sys().fgetxattr(fd, name.c_str(), nullptr, 0);
        if (needed < 0 && errno == ENODATA)
            return false;
        if (needed < 0)
            ThrowErrno(errno);
        value.resize(static_cast<size_t>(needed));
        const ssize_t got = Sys().fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0 && errno == ENODATA)
            return false;
        if (got < 0)
            ThrowErrno(errno);
        value.resize(static_cast<size_t>(got));
        return true;
    }
}

void CopyExtendedAttributes(int from, int to)
{
    std::vector<char> value;
    for (const std::string& name : AttributeNames(from)) {
        if (!AttributeValue(from, name, value))
            continue;
        if (Sys().fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0)
            continue;
        if (errno == ENOTSUP || errno == ENOSYS)
            continue;  // the new file's file system keeps no such attribute
        // The kernel's own and the administrator's attributes (a security
        // label, say) are not ours to set; the new file has its own.
        const bool privileged = StartsWith(name, "trusted.") || StartsWith(name, "security.");
        if (privileged && (errno == EPERM || errno == EACCES))
            continue;
        ThrowErrno(errno);
    }
}

// Gives `to` the owner and group of `st` where it may, else the group alone
// where it may; answers the mode `to` may then carry.
mode_t CopyOwner(int to, const struct stat& st)
{
    const mode_t mode = st.st_mode & 07777;
    if (Sys().fchown(to, st.st_uid, st.st_gid) == 0)
        return mode;
    if (!NotKeptHere(errno))
        ThrowErrno(errno);
    if (Sys().fchown(to, static_cast<uid_t>(-1), st.st_gid) != 0 && !NotKeptHere(errno))
        ThrowErrno(errno);
    struct stat now {};
    if (Sys().fstat(to, &now) != 0)
        ThrowErrno(errno);
    // A program that runs as the file's owner, or with its group, must not
    // gain that owner's or group's rights through a copy someone else owns.
    const bool ownerKept = now.st_uid == st.st_uid;
    const bool groupKept = now.st_gid == st.st_gid;
    mode_t kept = mode;
    if (!ownerKept)
        kept &= ~S_ISUID;
    if (!groupKept)
        kept &= ~S_ISGID;
    if (!ownerKept || !groupKept)
        kept &= ~S_ISVTX;
    return kept;
}

// Owner first (a change of owner clears set-id bits), then the attributes
// while the new file is still writable by its owner, then the mode (an ACL
// among the attributes follows the mode's group bits), the time last (each
// step before it may touch the file's change time, never its mtime).
void CopyMetadata(int to, int attributesFrom, const struct stat& attributes, const struct stat& times)
{
    const mode_t mode = CopyOwner(to, attributes);
    CopyExtendedAttributes(attributesFrom, to);
    if (Sys().fchmod(to, mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP)
        ThrowErrno(errno);
    const struct timespec kept[2] = {times.st_atim, times.st_mtim};
    if (Sys().futimens(to, kept) != 0)
        ThrowErrno(errno);
}

}  // namespace

void CopyOpenFile(int from, const struct stat& st, int to, int attributesFrom, const struct stat& attributes,
                  const BetweenPieces& betweenPieces)
{
    CopyContents(from, to, st.st_size, betweenPieces);
    CopyMetadata(to, attributesFrom, attributes, st);
}

}  // namespace pelmark
