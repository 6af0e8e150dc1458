// A preload library that counts the file system calls a process makes while
// armed and, at call number N, fails it (EIO or ENOSPC) or kills the process
// on the spot. Set by the environment:
//   PELMARK_FAULT_AT=N          the call to hit (0: count only)
//   PELMARK_FAULT_MODE=eio|enospc|kill
//   PELMARK_FAULT_READDIR=N     make the Nth folder read (readdir or
//                               getdents64) fail with EIO
// A program arms and disarms it through pelmark_fault_arm/_disarm, found with
// dlsym, so that only the work under test is counted.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_armed = false;
long g_calls = 0;
long g_readdirs = 0;

long EnvNumber(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atol(value) : 0;
}

// True when this call is to fail; errno is then set.
bool Hit()
{
    if (!g_armed)
        return false;
    ++g_calls;
    if (g_calls != EnvNumber("PELMARK_FAULT_AT"))
        return false;
    const char* mode = std::getenv("PELMARK_FAULT_MODE");
    if (mode && std::strcmp(mode, "kill") == 0)
        ::raise(SIGKILL);
    errno = (mode && std::strcmp(mode, "enospc") == 0) ? ENOSPC : EIO;
    return true;
}

// True when this read of a folder is to fail; errno is then set.
bool FolderReadFails()
{
    if (!g_armed)
        return false;
    const long failAt = EnvNumber("PELMARK_FAULT_READDIR");
    if (failAt > 0 && ++g_readdirs == failAt) {
        errno = EIO;
        return true;
    }
    return false;
}

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void pelmark_fault_arm()
{
    g_calls = 0;
    g_readdirs = 0;
    g_armed = true;
}

long pelmark_fault_disarm()
{
    g_armed = false;
    return g_calls;
}

#define PASS_MODE                                   \
    mode_t mode = 0;                                \
    if (flags & (O_CREAT | O_TMPFILE)) {            \
        va_list ap;                                 \
        va_start(ap, flags);                        \
        mode = static_cast<mode_t>(va_arg(ap, int)); \
        va_end(ap);                                 \
    }

int open(const char* path, int flags, ...)
{
    PASS_MODE
    if (Hit())
        return -1;
    return Next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    PASS_MODE
    if (Hit())
        return -1;
    return Next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    PASS_MODE
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int, mode_t)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    PASS_MODE
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int, mode_t)>("openat64")(dirfd, path, flags, mode);
}

// The checked forms a fortified build calls in place of open and openat.
int __open_2(const char* path, int flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(const char*, int)>("__open64_2")(path, flags);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int)>("__openat_2")(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int)>("__openat64_2")(dirfd, path, flags);
}

ssize_t read(int fd, void* buf, size_t count)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buf, count, offset);
}

ssize_t write(int fd, const void* buf, size_t count)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, buf, count, offset);
}

int fsync(int fd)
{
    if (Hit())
        return -1;
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (Hit())
        return -1;
    return Next<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to)
{
    if (Hit())
        return -1;
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    if (Hit())
        return -1;
    return Next<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

int close(int fd)
{
    if (Hit()) {
        // Linux releases the descriptor even when close reports an error.
        const int saved = errno;
        Next<int (*)(int)>("close")(fd);
        errno = saved;
        return -1;
    }
    return Next<int (*)(int)>("close")(fd);
}

ssize_t copy_file_range(int in, off_t* inOff, int out, off_t* outOff, size_t len, unsigned flags)
{
    if (Hit())
        return -1;
    return Next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range")(in, inOff, out, outOff,
                                                                                            len, flags);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int fchmod(int fd, mode_t mode)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

int futimens(int fd, const struct timespec times[2])
{
    if (Hit())
        return -1;
    return Next<int (*)(int, const struct timespec*)>("futimens")(fd, times);
}

int flock(int fd, int operation)
{
    if (Hit())
        return -1;
    return Next<int (*)(int, int)>("flock")(fd, operation);
}

struct dirent* readdir(DIR* dir)
{
    if (FolderReadFails())
        return nullptr;
    return Next<struct dirent* (*)(DIR*)>("readdir")(dir);
}

ssize_t getdents64(int fd, void* buffer, size_t length)
{
    if (FolderReadFails())
        return -1;
    return Next<ssize_t (*)(int, void*, size_t)>("getdents64")(fd, buffer, length);
}

}  // extern "C"
