#pragma once
// Another process that holds a file open, with or without a lock, or that runs a check as an
// unprivileged user, so locked and denied cases are real.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace pelmark::test {

enum class LockKind {
    NoLock,          // a plain open(O_RDWR), as a program that takes no lock keeps a table
    FlockShared,     // as an xBase program holds an open table
    FlockExclusive,
    FcntlHighRecord, // a record lock far beyond the end, as xBase programs take
    FcntlWholeFile,
};

class ChildLock {
public:
    ChildLock(const std::string& path, LockKind kind);
    ~ChildLock();
    ChildLock(const ChildLock&) = delete;
    ChildLock& operator=(const ChildLock&) = delete;

private:
    pid_t pid_ = -1;
    int release_ = -1;  // closing it lets the child go
};

// How long a test waits for a child of its own: one that takes longer is
// stuck, is killed, and fails the test instead of hanging the run.
inline constexpr std::chrono::seconds kChildDeadline{60};

// waitpid(2) for `pid` with a deadline: the raw status, or -1 (and a test
// failure) once the child had to be killed.
int WaitForChild(pid_t pid, std::chrono::seconds deadline = kChildDeadline);

// Runs `body` in a child process as user nobody and returns its exit status
// (or -1 when it did not exit normally).
int RunAsNobody(int (*body)(const std::string&), const std::string& argument);

}  // namespace pelmark::test
