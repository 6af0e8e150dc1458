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

// `betweenPieces` after every piece: each call of the kernel's copy, and
// every kCopyPieceBytes of the plain loop.
class Pacer {
public:
    explicit Pacer(const BetweenPieces& betweenPieces) : betweenPieces_(betweenPieces) {}
    void piece()
    {
        sincePiece_ = 0;
        if (betweenPieces_)
            betweenPieces_();
    }
    void moved(int64_t bytes)
    {
        sincePiece_ += bytes;
        if (sincePiece_ >= kCopyPieceBytes)
            piece();
    }

private:
    const BetweenPieces& betweenPieces_;
    int64_t sincePiece_ = 0;
};

// [from, to) of the source that holds data; from == to where none is left
// before `end`.
struct DataSpan {
    int64_t from = 0, to = 0;
};

// The next span of data at or after `at`: holes are passed over where the
// file system tells them (SEEK_DATA, SEEK_HOLE), and read as data where it
// cannot.
DataSpan NextData(int fd, int64_t at, int64_t end)
{
    const off_t data = Sys().lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        return {end, end};  // a hole from here to the end
    if (data < 0 && errno != EINVAL && errno != EOPNOTSUPP)
        ThrowErrno(errno);
    if (data < 0)
        return {at, end};
    const off_t hole = Sys().lseek(fd, data, SEEK_HOLE);
    if (hole < 0)
        ThrowErrno(errno);
    return {std::min<int64_t>(data, end), std::min<int64_t>(hole, end)};
}

// Copies [span.from, span.to) to the same place of `to`: the kernel copies
// without a round trip through us where it can (and shares the blocks
// where the file system can: btrfs, XFS with reflink); where it cannot, the
// plain loop takes over from where it stopped. Where the copy reached: less
// than span.to when the source ended first (it shrank meanwhile).
int64_t CopySpan(int from, int to, DataSpan span, bool& kernelCopies, Pacer& pace)
{
    off_t in = span.from, out = span.from;
    while (kernelCopies && in < span.to) {
        const auto count = static_cast<size_t>(std::min<int64_t>(span.to - in, kCopyPieceBytes));
        const ssize_t n = Sys().copyFileRange(from, &in, to, &out, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && KernelCannotCopy(errno))
            kernelCopies = false;
        else if (n < 0)
            ThrowErrno(errno);
        else if (n == 0)
            return in;
        else
            pace.piece();
    }
    std::vector<char> buffer(64 * 1024);
    while (in < span.to) {
        const auto count = static_cast<size_t>(std::min<int64_t>(span.to - in, static_cast<int64_t>(buffer.size())));
        const ssize_t n = ReadSome(from, buffer.data(), count, in);
        if (n < 0)
            ThrowErrno(errno);
        if (n == 0)
            return in;
        WriteBlockAt(to, buffer.data(), static_cast<size_t>(n), in);
        in += n;
        pace.moved(n);
    }
    return in;
}

// What a file that grew after `from` was reached holds past it, as it
// comes.
void CopyGrowth(int from, int to, int64_t at, Pacer& pace)
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ReadSome(from, buffer.data(), buffer.size(), at);
        if (n < 0)
            ThrowErrno(errno);
        if (n == 0)
            return;
        WriteBlockAt(to, buffer.data(), static_cast<size_t>(n), at);
        at += n;
        pace.moved(n);
    }
}

// Copies what the file holds, however it has grown or shrunk since `size`
// was taken, its holes left holes: a table whose crash left a tail of
// never-written blocks costs its backup no more than itself. Each piece is
// at most kCopyPieceBytes, with `betweenPieces` after it.
void CopyContents(int from, int to, int64_t size, const BetweenPieces& betweenPieces)
{
    Pacer pace(betweenPieces);
    bool kernelCopies = true;
    int64_t end = size;
    for (int64_t at = 0; at < end;) {
        const DataSpan span = NextData(from, at, end);
        if (span.from >= span.to)
            break;
        const int64_t reached = CopySpan(from, to, span, kernelCopies, pace);
        if (reached < span.to) {
            end = reached;  // the file shrank meanwhile: what is there is copied
            break;
        }
        at = span.to;
    }
    // The holes passed over up to the end are holes of the copy too.
    if (Sys().ftruncate(to, end) != 0)
        ThrowErrno(errno);
    if (end == size)
        CopyGrowth(from, to, size, pace);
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
