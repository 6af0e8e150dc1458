// A preload library that makes one folder tree answer like a network share:
// every openat, open, pread and close on it waits PELMARK_SLOW_US
// microseconds (500 by default) first, as a round trip to a file server
// would. Calls on anything else go through at once. With
// PELMARK_SLOW_HANG_AFTER=N, every read after the Nth never comes back,
// as on a share whose server has gone away.
//
//   LD_PRELOAD=libpelmark_slow_share.so PELMARK_SLOW_ROOT=/tmp/tree ...

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 1 << 16;
std::atomic<bool> g_onTree[kMaxFd];

// Read at every call, so a test may choose its tree after it has started
// (before any thread that may be in a call here).
const char* Root()
{
    return std::getenv("PELMARK_SLOW_ROOT");
}

long DelayMicroseconds()
{
    const char* v = std::getenv("PELMARK_SLOW_US");
    return v ? std::atol(v) : 500L;
}

std::atomic<long> g_reads{0};

void Hang()
{
    struct timespec t = {3600, 0};
    while (nanosleep(&t, &t) != 0) {
    }
}

void WaitForRead()
{
    const char* v = std::getenv("PELMARK_SLOW_HANG_AFTER");
    const long hangAfter = v ? std::atol(v) : 0L;
    if (hangAfter > 0 && ++g_reads > hangAfter)
        Hang();
}

void Wait()
{
    const long us = DelayMicroseconds();
    struct timespec t = {us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0) {
    }
}

bool OnTree(int fd)
{
    return fd >= 0 && fd < kMaxFd && g_onTree[fd].load(std::memory_order_relaxed);
}

bool PathOnTree(int dirFd, const char* path)
{
    const char* root = Root();
    if (root == nullptr || path == nullptr)
        return false;
    if (path[0] == '/')
        return std::strncmp(path, root, std::strlen(root)) == 0;
    return OnTree(dirFd);
}

void Mark(int fd, bool onTree)
{
    if (fd >= 0 && fd < kMaxFd)
        g_onTree[fd].store(onTree, std::memory_order_relaxed);
}

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Opens a name, slowly when it is on the tree; what it opens is on the tree
// when its name was.
template <class Open>
int OpenOnTree(int dirFd, const char* path, Open open)
{
    const bool slow = PathOnTree(dirFd, path);
    if (slow)
        Wait();
    const int fd = open();
    Mark(fd, slow);
    return fd;
}

template <class Read>
ssize_t ReadOnTree(int fd, Read read)
{
    if (OnTree(fd)) {
        WaitForRead();
        Wait();
    }
    return read();
}

}  // namespace

extern "C" {

int openat(int dirFd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return OpenOnTree(dirFd, path, [&] {
        return Next<int (*)(int, const char*, int, mode_t)>("openat")(dirFd, path, flags, mode);
    });
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return OpenOnTree(dirFd, path, [&] {
        return Next<int (*)(int, const char*, int, mode_t)>("openat64")(dirFd, path, flags, mode);
    });
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return OpenOnTree(AT_FDCWD, path, [&] {
        return Next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
    });
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return OpenOnTree(AT_FDCWD, path, [&] {
        return Next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
    });
}

// The checked forms a fortified build calls in place of open and openat.
int __openat_2(int dirFd, const char* path, int flags)
{
    return OpenOnTree(dirFd, path, [&] {
        return Next<int (*)(int, const char*, int)>("__openat_2")(dirFd, path, flags);
    });
}

int __openat64_2(int dirFd, const char* path, int flags)
{
    return OpenOnTree(dirFd, path, [&] {
        return Next<int (*)(int, const char*, int)>("__openat64_2")(dirFd, path, flags);
    });
}

int __open_2(const char* path, int flags)
{
    return OpenOnTree(AT_FDCWD, path, [&] { return Next<int (*)(const char*, int)>("__open_2")(path, flags); });
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    return ReadOnTree(fd, [&] {
        return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
    });
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return ReadOnTree(fd, [&] {
        return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buffer, count, offset);
    });
}

int close(int fd)
{
    if (OnTree(fd)) {
        Mark(fd, false);
        Wait();
    }
    return Next<int (*)(int)>("close")(fd);
}

}  // extern "C"
