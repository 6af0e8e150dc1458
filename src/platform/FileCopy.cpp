#include "platform/FileCopy.h"

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/HostFiles.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace pelmark {

namespace {

// Reads up to `count` bytes at `offset`; 0 at the end.
ssize_t ReadAt(int fd, char* buffer, size_t count, off_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, count, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

void WriteAllAt(int fd, const char* data, size_t count, off_t offset)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, data + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno(errno);
        if (n == 0)
            throw EInOutError(io_code::kShortWrite);
        done += static_cast<size_t>(n);
    }
}

// Copies what the file holds, however it has grown or shrunk since `size`
// was taken. The kernel copies without a round trip through us where it
// can; where it cannot, the plain loop takes over from where it stopped.
void CopyContents(int from, int to, int64_t size)
{
    off_t in = 0, out = 0;
    bool kernelCopies = true;
    while (kernelCopies && in < size) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(size - in), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            kernelCopies = false;
        else if (n < 0)
            ThrowErrno(errno);
        else if (n == 0)
            return;  // the file shrank meanwhile: what is there is copied
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ReadAt(from, buffer.data(), buffer.size(), in);
        if (n < 0)
            ThrowErrno(errno);
        if (n == 0)
            return;
        WriteAllAt(to, buffer.data(), static_cast<size_t>(n), out);
        in += n;
        out += n;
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
        const ssize_t needed = ::flistxattr(fd, nullptr, 0);
        if (needed < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
            return {};
        if (needed < 0)
            ThrowErrno(errno);
        if (needed == 0)
            return {};
        list.resize(static_cast<size_t>(needed));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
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
        const ssize_t needed = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (needed < 0 && errno == ENODATA)
            return false;
        if (needed < 0)
            ThrowErrno(errno);
        value.resize(static_cast<size_t>(needed));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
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
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0)
            continue;
        // The kernel's own and the administrator's attributes (a security
        // label, say) are not ours to set; the new file has its own.
        const bool privileged = StartsWith(name, "trusted.") || StartsWith(name, "security.");
        if (privileged && (errno == EPERM || errno == EACCES || errno == ENOTSUP || errno == EOPNOTSUPP))
            continue;
        ThrowErrno(errno);
    }
}

// Owner first (a change of owner clears set-id bits), then the mode, then
// the attributes (an ACL follows the mode's group bits), the time last (each
// step before it may touch the file's change time, never its mtime).
void CopyMetadata(int to, int from, const struct stat& st)
{
    if (::fchown(to, st.st_uid, st.st_gid) != 0 && errno != EPERM && errno != EINVAL) {
        ThrowErrno(errno);
    }
    if (::fchmod(to, st.st_mode & 07777) != 0)
        ThrowErrno(errno);
    CopyExtendedAttributes(from, to);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(to, times) != 0)
        ThrowErrno(errno);
}

}  // namespace

void CopyOpenFile(int from, const struct stat& st, const FileRef& target)
{
    // O_EXCL never follows a link and never replaces anything; 0600 keeps
    // the bytes from others until the table's own mode is on the copy.
    Fd to;
    do {
        to = Fd(::openat(target.dirFd, target.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
    } while (!to.valid() && errno == EINTR);
    if (!to.valid())
        ThrowErrno(errno);
    try {
        CopyContents(from, to.get(), st.st_size);
        CopyMetadata(to.get(), from, st);
        if (::fsync(to.get()) != 0)
            ThrowErrno(errno);
        if (const int err = to.closeChecked())
            ThrowErrno(err);
        SyncFolderOf(target);
    } catch (...) {
        to.reset();
        ::unlinkat(target.dirFd, target.name.c_str(), 0);
        throw;
    }
}

}  // namespace pelmark
