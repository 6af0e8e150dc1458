/*
 * Builds the table of the C library's own functions and the mutable copy that every caller reaches
 * through Sys(). A test changes entries of Sys() and restores them from RealSystemCalls(), which
 * stays untouched.
 */
#include "platform/SystemCalls.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pelmark {

namespace {

// The C library declares some of these with default arguments, variadic
// tails or fortified inline wrappers; these give each one plain signature.
int OpenAt(int dirFd, const char* name, int flags, mode_t mode)
{
    return ::openat(dirFd, name, flags, mode);
}

// The lock commands take a struct flock pointer and the lease commands below take an int, so fcntl
// gets two separately typed wrappers.
int FcntlLock(int fd, int command, struct flock* lock)
{
    return ::fcntl(fd, command, lock);
}

int FcntlLease(int fd, int command, int argument)
{
    return ::fcntl(fd, command, argument);
}

ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags)
{
    return ::copy_file_range(in, inOffset, out, outOffset, count, flags);
}

ssize_t GetDents64(int fd, void* buffer, size_t size)
{
    return ::getdents64(fd, buffer, size);
}

ssize_t Read(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}

ssize_t PRead(int fd, void* buffer, size_t count, off_t offset)
{
    return ::pread(fd, buffer, count, offset);
}

// Every entry points at a function with exactly the table's signature, either directly or through
// the plain wrappers above.
const SystemCalls kReal = {
    .openat = OpenAt,
    .close = ::close,
    .read = Read,
    .pread = PRead,
    .write = ::write,
    .pwrite = ::pwrite,
    .fsync = ::fsync,
    .ftruncate = ::ftruncate,
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .faccessat = ::faccessat,
    .renameat = ::renameat,
    .renameat2 = ::renameat2,
    .linkat = ::linkat,
    .unlinkat = ::unlinkat,
    .flock = ::flock,
    .fcntlLock = FcntlLock,
    .copyFileRange = CopyFileRange,
    .fchown = ::fchown,
    .fchmod = ::fchmod,
    .futimens = ::futimens,
    .flistxattr = ::flistxattr,
    .fgetxattr = ::fgetxattr,
    .fsetxattr = ::fsetxattr,
    .getdents64 = GetDents64,
    .readlinkat = ::readlinkat,
    .mkdirat = ::mkdirat,
    .lseek = ::lseek,
    .getpwuidR = ::getpwuid_r,
    .statx = ::statx,
    .fcntlLease = FcntlLease,
    .fstatfs = ::fstatfs,
    .fadvise = ::posix_fadvise,
};

// This is a copy, not a reference, so rewriting an entry here leaves kReal as the way back. It is
// initialized from kReal, which precedes it in this file.
SystemCalls g_inUse = kReal;

}  // namespace

SystemCalls& Sys()
{
    return g_inUse;
}

const SystemCalls& RealSystemCalls()
{
    return kReal;
}

}  // namespace pelmark
