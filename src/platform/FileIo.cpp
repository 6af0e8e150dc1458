/*
 * Wraps openat, read/pread and write/pwrite in loops through Sys() that simply make the call again
 * after EINTR. ReadBlockAt and WriteBlockAt build on ReadSome and WriteAll, turning a transfer
 * that stops short into EInOutError.
 */
#include "platform/FileIo.h"

#include "platform/Errors.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>

#include <cerrno>

namespace pelmark {

Fd OpenAt(int dirFd, const char* name, int flags, mode_t mode)
{
    for (;;) {
        // O_CLOEXEC and O_NOCTTY are always added to whatever flags the caller passes.
        const int fd = Sys().openat(dirFd, name, flags | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EINTR)
            return Fd(fd);
    }
}

ssize_t ReadSome(int fd, void* buffer, size_t count, off_t offset)
{
    for (;;) {
        const ssize_t n = offset >= 0 ? Sys().pread(fd, buffer, count, offset) : Sys().read(fd, buffer, count);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

int WriteAll(int fd, const void* data, size_t count, off_t offset)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < count) {
        // The offset moves on by `done`, so each retry writes the remaining tail in its place:
        // with count 100, a first write of 60 leaves a pwrite of 40 bytes at offset+60.
        const ssize_t n = offset >= 0
                              ? Sys().pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done))
                              : Sys().write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write that moves nothing would loop forever, so it ends the loop.
        if (n == 0)
            return kWroteNothing;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void ReadBlockAt(int fd, void* buffer, size_t count, int64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ReadSome(fd, bytes + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0)
            ThrowErrno(errno);
        // The end of the file came before `count` bytes were read.
        if (n == 0)
            throw EInOutError(io_code::kShortRead);
        done += static_cast<size_t>(n);
    }
}

void WriteBlockAt(int fd, const void* data, size_t count, int64_t offset)
{
    const int err = WriteAll(fd, data, count, static_cast<off_t>(offset));
    if (err == kWroteNothing)
        throw EInOutError(io_code::kShortWrite);
    if (err != 0)
        ThrowErrno(err);
}

}  // namespace pelmark
