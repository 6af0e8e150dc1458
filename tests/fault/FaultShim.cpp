// A preload library for a whole process (the folder browser inside Qt's
// event loop): while armed, the Nth read of a folder's entries fails with
// EIO (PELMARK_FAULT_READDIR=N). A program arms and disarms it through
// pelmark_fault_arm/_disarm, found with dlsym, so that only the work under
// test is hit. One repair or restore is swept through the system-call table
// instead (fault/FaultTable.h).

#include <dirent.h>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool g_armed = false;
long g_readdirs = 0;

// True when this read of a folder is to fail; errno is then set.
bool FolderReadFails()
{
    if (!g_armed)
        return false;
    const char* value = std::getenv("PELMARK_FAULT_READDIR");
    const long failAt = value ? std::atol(value) : 0;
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
    g_readdirs = 0;
    g_armed = true;
}

long pelmark_fault_disarm()
{
    g_armed = false;
    return g_readdirs;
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
