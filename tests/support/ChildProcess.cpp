/*
 * Makes real contention for the tests. ChildLock forks a child that opens a file and takes the
 * chosen lock, reports over one pipe whether it got it, and holds the lock until the parent closes
 * a second pipe. WaitForChild reaps a child within a deadline and kills it once the deadline
 * passes. RunAsNobody runs a function in a child with lowered ids and returns its exit code.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace pelmark::test {

ChildLock::ChildLock(const std::string& path, LockKind kind)
{
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    // Each side closes the pipe ends it does not use. The child drops release[1] so that its read
    // on release[0] sees end-of-file once the parent closes release_; if the child held a write
    // end too, that read would never end.
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(path.c_str(), O_RDWR);
        bool ok = fd >= 0;
        if (ok && kind == LockKind::FlockShared)
            ok = ::flock(fd, LOCK_SH) == 0;
        if (ok && kind == LockKind::FlockExclusive)
            ok = ::flock(fd, LOCK_EX) == 0;
        if (ok && (kind == LockKind::FcntlHighRecord || kind == LockKind::FcntlWholeFile)) {
            struct flock lk {};
            lk.l_type = F_WRLCK;
            lk.l_whence = SEEK_SET;
            // An l_len of 0 reaches from l_start to any end, so the whole-file kind locks from
            // byte 0 on. The high record is a single byte at an offset far past the end.
            lk.l_start = kind == LockKind::FcntlHighRecord ? 1000000000 : 0;
            lk.l_len = kind == LockKind::FcntlHighRecord ? 1 : 0;
            ok = ::fcntl(fd, F_SETLK, &lk) == 0;
        }
        const char status = ok ? 'y' : 'n';
        if (::write(ready[1], &status, 1) != 1)
            ::_exit(2);
        char dummy;
        // Blocks until the parent closes release_; end-of-file (read returns 0) ends the loop, and
        // the exit then drops the lock.
        while (::read(release[0], &dummy, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char status = 'n';
    // The parent closed ready[1] first, so a child that died before writing reads as end-of-file;
    // got is then false and the constructor throws.
    const bool got = ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    if (!got || status != 'y')
        throw std::runtime_error("child could not lock " + path);
}

ChildLock::~ChildLock()
{
    ::close(release_);
    WaitForChild(pid_);
}

int WaitForChild(pid_t pid, std::chrono::seconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return status;
        // A result of 0 means the child is still running. EINTR is retried, and any other error
        // returns -1 without a kill.
        if (got < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "child " << pid << " was still running after " << deadline.count() << " s and was killed";
    return -1;
}

int RunAsNobody(int (*body)(const std::string&), const std::string& argument)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group is dropped first because after setuid the process may no longer change it.
        // Exit code 99 marks ids that could not be dropped.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        ::_exit(body(argument));
    }
    const int status = WaitForChild(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pelmark::test
