/*
 * Starts the check program as a separate process and reports how it ended. Spawn builds the
 * child's argv and environment and wires its three standard streams, and Wait reaps it and reduces
 * the status to an exit code. CountCheckTool gives Spawn the write end of a pipe, reads to end of
 * file, waits, then takes two numbers from the last summary object; the quiet runs send all output
 * to /dev/null and return only the status.
 */
#include "CheckToolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace bench {

namespace {

// Starts `exe` on `root` with stdout on `outFd` (or /dev/null when -1) and
// stdin and stderr on /dev/null.
pid_t Spawn(const std::string& exe, const std::vector<std::string>& options, const std::string& root, int outFd,
            const std::vector<std::string>& environment = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The "--" before the root keeps a root starting with '-' from being read as an option; argv
    // points into args, which lives until posix_spawn returns.
    std::vector<std::string> args{exe};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.push_back(root);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The added variables come ahead of the inherited ones in the child's environment.
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e != nullptr; ++e)
        variables.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc); the file
    // actions are destroyed whether or not it succeeded.
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + exe + ": " + std::strerror(rc));
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    // A wait cut short by a signal is retried; a child ended by a signal gives -1 instead of an
    // exit code.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The number after "key": in a flat JSON line; -1 when missing.
int64_t NumberAfter(const std::string& line, const std::string& key)
{
    const std::string quoted = "\"" + key + "\":";
    const size_t at = line.find(quoted);
    if (at == std::string::npos)
        return -1;
    // Parsing starts right after the colon, so {"checked":120 gives 120.
    return std::strtoll(line.c_str() + at + quoted.size(), nullptr, 10);
}

}  // namespace

CheckToolCount CountCheckTool(const std::string& exe, const std::string& root)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 action still gives the child's
    // stdout a copy without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = Spawn(exe, {"--json"}, root, fds[1]);
    ::close(fds[1]);
    std::string output;
    char buffer[65536];
    // All output is drained before waiting, so a long --json stream cannot fill the pipe and stall
    // the child.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);

    CheckToolCount count;
    count.status = Wait(pid);
    // The last summary object is used; ok stays false, with both counts at zero, when none is
    // found or either key is missing.
    const size_t start = output.rfind("{\"type\":\"summary\"");
    if (start == std::string::npos)
        return count;
    const std::string summary = output.substr(start);
    count.checked = NumberAfter(summary, "checked");
    count.damaged = NumberAfter(summary, "damaged");
    count.ok = count.checked >= 0 && count.damaged >= 0;
    return count;
}

int RunCheckToolQuietly(const std::string& exe, const std::string& root)
{
    return Wait(Spawn(exe, {}, root, -1));
}

int RunCheckToolQuietly(const std::string& exe, const std::vector<std::string>& options, const std::string& root,
                        const std::vector<std::string>& environment)
{
    return Wait(Spawn(exe, options, root, -1, environment));
}

}  // namespace bench
