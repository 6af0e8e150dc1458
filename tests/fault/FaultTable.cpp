/*
 * Replaces every entry of the system-call table with a counting wrapper, so that call number N can
 * fail with EIO or ENOSPC, kill the process, or first run a hook. ArmFaults resets the shared
 * counters and installs the wrappers. Each wrapper asks Hit whether its call is the chosen one,
 * and otherwise forwards to RealSystemCalls. DisarmFaults puts the real table back and answers the
 * count; a run armed with at 0 gives the number of calls to sweep.
 */
#include "fault/FaultTable.h"

#include "platform/SystemCalls.h"
#include "support/CallTable.h"

#include <fcntl.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace pelmark::test {

namespace {

FaultPlan g_plan;
long g_calls = 0;
long g_folderReads = 0;
long g_lastWrite = 0;

// True when this call is to fail; errno is then set.
bool Hit()
{
    // The counter grows before the comparison, so it is never 0 there: a plan with at 0 only
    // counts.
    ++g_calls;
    if (g_calls != g_plan.at)
        return false;
    // raise(SIGKILL) does not return, so the chosen call is never made.
    if (g_plan.mode == FaultPlan::Mode::Kill)
        ::raise(SIGKILL);
    // The hook runs and the call then goes through; an empty hook just lets it through.
    if (g_plan.mode == FaultPlan::Mode::Hook) {
        if (g_plan.hook)
            g_plan.hook();
        return false;
    }
    errno = g_plan.mode == FaultPlan::Mode::Enospc ? ENOSPC : EIO;
    return true;
}

template <auto Entry>
struct Counted;

// Deduces the return and argument types from the pointer to a function-pointer member, so one
// template wraps entries of any signature. A hit answers -1 cast to R.
template <class R, class... A, R (*SystemCalls::*Entry)(A...)>
struct Counted<Entry> {
    static R call(A... args)
    {
        if (Hit())
            return static_cast<R>(-1);
        // The if constexpr keeps the comparison away from entries of another type, where it would
        // not compile.
        if constexpr (std::is_same_v<decltype(Entry), decltype(&SystemCalls::pwrite)>)
            if (Entry == &SystemCalls::pwrite)
                g_lastWrite = g_calls;
        return (RealSystemCalls().*Entry)(args...);
    }
};

// Linux lets the descriptor go even when close reports an error.
int CountedClose(int fd)
{
    // The descriptor is still closed, with the fault's errno kept, so a failed close leaks
    // nothing.
    if (Hit()) {
        const int saved = errno;
        RealSystemCalls().close(fd);
        errno = saved;
        return -1;
    }
    return RealSystemCalls().close(fd);
}

int CountedFcntlLease(int fd, int command, int argument)
{
    if (Hit())
        return -1;
    if (g_plan.leasesRefused && command == F_SETLEASE)
        return LeasesNotKept(fd, command, argument);
    return RealSystemCalls().fcntlLease(fd, command, argument);
}

ssize_t CountedGetDents(int fd, void* buffer, size_t size)
{
    // Has its own counter, checked before Hit, so a failed folder read takes no number in the main
    // count. With folderReadFailsAt 2, the first getdents64 goes through and the second fails.
    if (g_plan.folderReadFailsAt > 0 && ++g_folderReads == g_plan.folderReadFailsAt) {
        errno = EIO;
        return -1;
    }
    return Counted<&SystemCalls::getdents64>::call(fd, buffer, size);
}

// Every entry, so that a call added to the table is swept from its first day.
static_assert(sizeof(SystemCalls) == 33 * sizeof(void (*)()), "a new entry of the call table needs its line below");

}  // namespace

void ArmFaults(const FaultPlan& plan)
{
    g_plan = plan;
    g_calls = 0;
    g_folderReads = 0;
    g_lastWrite = 0;
    SystemCalls& sys = Sys();
    sys.openat = Counted<&SystemCalls::openat>::call;
    sys.close = CountedClose;
    sys.read = Counted<&SystemCalls::read>::call;
    sys.pread = Counted<&SystemCalls::pread>::call;
    sys.write = Counted<&SystemCalls::write>::call;
    sys.pwrite = Counted<&SystemCalls::pwrite>::call;
    sys.fsync = Counted<&SystemCalls::fsync>::call;
    sys.ftruncate = Counted<&SystemCalls::ftruncate>::call;
    sys.fstat = Counted<&SystemCalls::fstat>::call;
    sys.fstatat = Counted<&SystemCalls::fstatat>::call;
    sys.faccessat = Counted<&SystemCalls::faccessat>::call;
    sys.renameat = Counted<&SystemCalls::renameat>::call;
    sys.renameat2 = Counted<&SystemCalls::renameat2>::call;
    sys.linkat = Counted<&SystemCalls::linkat>::call;
    sys.unlinkat = Counted<&SystemCalls::unlinkat>::call;
    sys.flock = Counted<&SystemCalls::flock>::call;
    sys.fcntlLock = Counted<&SystemCalls::fcntlLock>::call;
    sys.copyFileRange = Counted<&SystemCalls::copyFileRange>::call;
    sys.fchown = Counted<&SystemCalls::fchown>::call;
    sys.fchmod = Counted<&SystemCalls::fchmod>::call;
    sys.futimens = Counted<&SystemCalls::futimens>::call;
    sys.flistxattr = Counted<&SystemCalls::flistxattr>::call;
    sys.fgetxattr = Counted<&SystemCalls::fgetxattr>::call;
    sys.fsetxattr = Counted<&SystemCalls::fsetxattr>::call;
    sys.getdents64 = CountedGetDents;
    sys.readlinkat = Counted<&SystemCalls::readlinkat>::call;
    sys.mkdirat = Counted<&SystemCalls::mkdirat>::call;
    sys.lseek = Counted<&SystemCalls::lseek>::call;
    sys.getpwuidR = Counted<&SystemCalls::getpwuidR>::call;
    sys.statx = Counted<&SystemCalls::statx>::call;
    sys.fcntlLease = CountedFcntlLease;
    sys.fstatfs = Counted<&SystemCalls::fstatfs>::call;
    sys.fadvise = Counted<&SystemCalls::fadvise>::call;
}

long LastWriteCall()
{
    return g_lastWrite;
}

long DisarmFaults()
{
    // Copying the whole real table back removes every wrapper at once.
    Sys() = RealSystemCalls();
    return g_calls;
}

}  // namespace pelmark::test
