/*
 * Runs a program by its full path and returns its standard output if it exits 0 before a deadline.
 * ProgramOutput spawns the child on a close-on-exec pipe, closes its own write end and lets
 * ReadAll drain the read end. Child owns the pid, so any early return kills and reaps the process.
 */
#include "platform/ProgramOutput.h"

#include "platform/Fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pelmark {

namespace {

using Clock = std::chrono::steady_clock;

// The child, killed and waited for on every way out.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child()
    {
        // reap() sets the pid to -1, so a child already reaped is neither killed nor waited for
        // again.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Its exit status as waitpid gives it.
    int reap()
    {
        int status = -1;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

// Reads `out` to its end or until `until`; false when late or failed.
bool ReadAll(int out, Clock::time_point until, std::string& text)
{
    char buffer[16 * 1024];
    for (;;) {
        // The time left is recomputed before each poll, so all reads share one deadline: with 2000
        // ms given and 1500 ms spent, poll waits at most 500 ms, and under 1 ms left counts as
        // late.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{out, POLLIN, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        const ssize_t got = ::read(out, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

std::optional<std::string> ProgramOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds deadline)
{
    const Clock::time_point until = Clock::now() + deadline;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child gets this fixed environment, not the caller's.
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char language[] = "LC_ALL=C";
    char* environment[] = {path, language, nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    Child child(pid);
    // Without closing our copy of the write end, ReadAll would never see end of file and would run
    // on to the deadline.
    writeEnd.reset();

    std::string text;
    if (!ReadAll(readEnd.get(), until, text))
        return std::nullopt;
    // A child killed by a signal or exiting nonzero yields no output, even when text was read.
    const int status = child.reap();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

}  // namespace pelmark
