#pragma once
// Every system call of the paths that can lose data (the repair, the
// restore, the report, the listings they read) goes through this one table,
// so that a test can put its own function in the place of any entry: fail
// the third write, make copy_file_range answer EXDEV, kill the process at
// the rename. A preload library cannot reach calls made inside the C
// library, nor those that fortification renames; the table can. The entries
// start as the C library's own functions.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>

namespace pelmark {

struct SystemCalls {
    int (*openat)(int dirFd, const char* name, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*write)(int fd, const void* data, size_t count);
    ssize_t (*pwrite)(int fd, const void* data, size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dirFd, const char* name, struct stat* st, int flags);
    int (*faccessat)(int dirFd, const char* name, int mode, int flags);
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
    // renameat(2) with flags: RENAME_NOREPLACE puts a name back without
    // taking the place of a file another program put there meanwhile.
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    int (*unlinkat)(int dirFd, const char* name, int flags);
    int (*flock)(int fd, int operation);
    // fcntl(2) with a struct flock: F_OFD_SETLK, F_OFD_GETLK and the like.
    int (*fcntlLock)(int fd, int command, struct flock* lock);
    ssize_t (*copyFileRange)(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*futimens)(int fd, const struct timespec times[2]);
    ssize_t (*flistxattr)(int fd, char* list, size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    ssize_t (*getdents64)(int fd, void* buffer, size_t size);
    ssize_t (*readlinkat)(int dirFd, const char* name, char* buffer, size_t size);
    int (*mkdirat)(int dirFd, const char* name, mode_t mode);
    // lseek(2): SEEK_DATA and SEEK_HOLE, to pass over a file's holes.
    off_t (*lseek)(int fd, off_t offset, int whence);
    // getpwuid_r(3): the user's entry in the password database.
    int (*getpwuidR)(uid_t user, struct passwd* entry, char* buffer, size_t size, struct passwd** found);
    int (*statx)(int dirFd, const char* name, int flags, unsigned mask, struct statx* st);
    // fcntl(2) with an int: F_SETLEASE and F_GETLEASE.
    int (*fcntlLease)(int fd, int command, int argument);
    // fstatfs(2): the kind of file system a file is on.
    int (*fstatfs)(int fd, struct statfs* st);
    // posix_fadvise(3): POSIX_FADV_DONTNEED, so a read-back reads the disk.
    int (*fadvise)(int fd, off_t offset, off_t length, int advice);
};

// The table in use; a test may change its entries (and put them back from
// RealSystemCalls()).
SystemCalls& Sys();

// The C library's own functions.
const SystemCalls& RealSystemCalls();

}  // namespace pelmark
