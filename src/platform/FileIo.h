#pragma once
// The loops every system call of ours needs, each written once and each
// going through the call table: an open tried again after a signal, a read
// likewise, and a write that goes on until every byte is written.

#include "platform/Fd.h"
#include "platform/FileRef.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelmark {

// openat(2), again after EINTR; never a controlling terminal, never handed
// to a program we start. An invalid Fd with errno set when it fails.
Fd OpenAt(int dirFd, const char* name, int flags, mode_t mode = 0);
inline Fd OpenAt(const FileRef& file, int flags, mode_t mode = 0)
{
    return OpenAt(file.dirFd, file.name.c_str(), flags, mode);
}

// pread(2) at `offset`, or read(2) at the file's position when `offset` is
// negative, again after EINTR: the bytes read, 0 at the end, -1 with errno.
ssize_t ReadSome(int fd, void* buffer, size_t count, off_t offset = -1);

// WriteAll's answer when a write moved no byte at all.
inline constexpr int kWroteNothing = -1;

// Writes all of `data`: at `offset` (pwrite), or at the file's position
// when `offset` is negative (write). 0 when every byte is written; else
// the errno of the failing write, or kWroteNothing.
int WriteAll(int fd, const void* data, size_t count, off_t offset = -1);
inline int WriteAll(int fd, std::string_view data, off_t offset = -1)
{
    return WriteAll(fd, data.data(), data.size(), offset);
}

// A whole block at an offset, or EInOutError: fewer bytes than asked is
// code 100 for a read, 101 for a write, a failure its errno's code.
void ReadBlockAt(int fd, void* buffer, size_t count, int64_t offset);
void WriteBlockAt(int fd, const void* data, size_t count, int64_t offset);

}  // namespace pelmark
