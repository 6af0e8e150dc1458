/*
 * Runs pelmark-check as a child process and collects its stdout, stderr and exit status for the
 * tests. A CheckCall gives the arguments, environment, input, working directory, wrapper and an
 * optional user. RunningCheck forks with three pipes and writes the input at once; finish then
 * closes stdin, drains both outputs under a deadline and reaps the child. RunCheck does all of
 * this in one call. RunCheckOnTerminal instead puts stdin and stderr on a pseudo-terminal that the
 * child takes as its controlling terminal, and keeps stdout on a pipe.
 */
#include "check/CheckProcess.h"

#include "support/ChildProcess.h"

#include "support/ReachableCopy.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#ifndef PELMARK_CHECK_EXE
#error "PELMARK_CHECK_EXE names the pelmark-check under test"
#endif

namespace pelmark::test {

namespace {

// O_CLOEXEC keeps every pipe end out of the executed program except the ends dup2 copies onto 0, 1
// and 2, so the parent sees end of file when the child exits.
void Pipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
}

// In the parent, before the fork: a copy made in the child would be made
// again for every run and never removed.
void PrepareFor(const CheckCall& call)
{
    if (call.runAs)
        ReachableCopy(CheckExecutable());
}

// In the child, after its descriptors are in place: never returns.
[[noreturn]] void ExecCheck(const CheckCall& call)
{
    ::unsetenv("PELMARK_REPORT_DIR");
    ::unsetenv("PELMARK_CHECK_ASSUME_TTY");
    ::unsetenv("JOURNAL_STREAM");
    for (const auto& [name, value] : call.env)
        ::setenv(name.c_str(), value.c_str(), 1);
    const std::string own = call.program.empty() ? std::string(CheckExecutable()) : call.program;
    // Under another user, the program is run from the copy PrepareFor already made before the
    // fork.
    const std::string program = call.runAs ? ReachableCopy(own) : own;
    // Groups and gid are dropped before the uid, because after setuid the process may no longer
    // change them; any failure ends the child with 126.
    if (call.runAs && (::setgroups(call.groups.size(), call.groups.data()) != 0 || ::setgid(*call.runAs) != 0 ||
                       ::setuid(*call.runAs) != 0))
        ::_exit(126);
    // Failing chdir exits 125 and a failing exec exits 127, so each setup step leaves its own
    // status.
    if (!call.cwd.empty() && ::chdir(call.cwd.c_str()) != 0)
        ::_exit(125);
    // JOURNAL_STREAM is set to the device and inode of the stdout actually given, in the
    // device:inode form systemd uses, so the check sees its stdout as that stream.
    if (call.stdoutIsJournal) {
        struct stat st {};
        ::fstat(STDOUT_FILENO, &st);
        const std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& w : call.wrapper)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : call.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Without a wrapper the program path is used as given; a wrapper's first word is looked up in
    // PATH.
    if (call.wrapper.empty())
        ::execv(argv[0], argv.data());
    else
        ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the child stopped reading; what it took is its input
        done += static_cast<size_t>(n);
    }
}

// Reads what is ready on `fd` into `to`; false at its end (EOF, or EIO on
// a terminal whose last user is gone).
bool ReadSome(int fd, std::string& to)
{
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted or not-ready read means nothing yet, not the end.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0)
        return false;
    to.append(buffer, static_cast<size_t>(n));
    return true;
}

// Drains both descriptors to their ends. A child still writing at the
// deadline is stuck: it is killed, so that its pipes end.
void ReadBoth(pid_t child, int out, std::string& outText, int err, std::string& errText)
{
    // The one-second poll timeout lets the deadline be checked even while the child says nothing;
    // after the kill the loop still runs until both descriptors end.
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    bool killed = false;
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            killed = true;
            ADD_FAILURE() << "pelmark-check was still writing after " << kChildDeadline.count() << " s";
        }
        if (::poll(fds, 2, 1000) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll");
        }
        // Any revents, including hang-up or error, leads to a read; a read returning 0 or failing
        // marks the descriptor -1, which poll then ignores.
        if (fds[0].revents != 0 && !ReadSome(out, outText))
            fds[0].fd = -1;
        if (fds[1].revents != 0 && !ReadSome(err, errText))
            fds[1].fd = -1;
    }
}

int Wait(pid_t pid)
{
    const int status = WaitForChild(pid);
    if (status < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Death by signal maps to 128 plus its number, so SIGKILL gives 137; other outcomes give -1.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

const char* CheckExecutable()
{
    return PELMARK_CHECK_EXE;
}

RunningCheck::RunningCheck(const CheckCall& call)
{
    // A child that exits before reading its input must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    Pipe(in);
    Pipe(out);
    Pipe(err);
    PrepareFor(call);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ExecCheck(call);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // The whole input is written at once; stdin stays open for type until finish closes it.
    WriteAll(in_, call.input);
}

RunningCheck::~RunningCheck()
{
    // Only a run that finish has not reaped still has a pid here; it is killed and then drained
    // and reaped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

bool RunningCheck::waitForErr(const std::string& text, size_t times)
{
    const auto seen = [&] {
        size_t n = 0;
        // The search restarts one byte past each match, so overlapping matches count: "aa" occurs
        // twice in "aaa".
        for (size_t at = output_.err.find(text); at != std::string::npos; at = output_.err.find(text, at + 1))
            ++n;
        return n >= times;
    };
    // stdout is read along, so a child with much to say cannot block on it.
    struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    while (!seen()) {
        // Stderr has ended without enough matches, so they can never come.
        if (fds[1].fd < 0)
            return false;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[0].revents != 0 && !ReadSome(out_, output_.out))
            fds[0].fd = -1;
        if (fds[1].revents != 0 && !ReadSome(err_, output_.err))
            fds[1].fd = -1;
    }
    return true;
}

void RunningCheck::type(const std::string& text)
{
    WriteAll(in_, text);
}

void RunningCheck::signal(int sig)
{
    ::kill(pid_, sig);
}

CheckOutput RunningCheck::finish()
{
    // Stdin is closed first, so a child reading to end of input can finish before its output is
    // drained.
    if (in_ >= 0)
        ::close(std::exchange(in_, -1));
    if (out_ >= 0 && err_ >= 0)
        ReadBoth(pid_, out_, output_.out, err_, output_.err);
    if (out_ >= 0)
        ::close(std::exchange(out_, -1));
    if (err_ >= 0)
        ::close(std::exchange(err_, -1));
    // Resetting pid_ to -1 makes the destructor skip a run that has already finished.
    output_.status = Wait(std::exchange(pid_, -1));
    return output_;
}

CheckOutput RunCheck(const CheckCall& call)
{
    RunningCheck run(call);
    return run.finish();
}

CheckOutput RunCheckOnTerminal(const CheckCall& call)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    int out[2];
    Pipe(out);
    PrepareFor(call);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    // setsid and TIOCSCTTY make the pseudo-terminal the child's controlling terminal; it becomes
    // stdin and stderr, while stdout stays a pipe.
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(slave);
        ExecCheck(call);
    }
    ::close(out[1]);
    // Typed ahead: the terminal holds it until the program reads.
    WriteAll(master, call.input);
    ::close(slave);
    CheckOutput output;
    // Everything read from the master, the child's stderr included, is collected as err.
    ReadBoth(pid, out[0], output.out, master, output.err);
    ::close(out[0]);
    ::close(master);
    output.status = Wait(pid);
    return output;
}

}  // namespace pelmark::test
