/*
 * Helpers for timing and memory: a median of timings, one field read from the process's own status
 * file, the path of the running program, and RunChild, which starts a program with its stdout on a
 * pipe and returns its output, status and peak resident set.
 */
#include "Measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // Odd sizes give the middle value and even sizes the mean of the two middle ones, so {3, 1, 2,
    // 4} gives 2.5; empty gives 0.
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

int64_t ProcStatusKb(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    int64_t value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The name must be followed directly by a colon, so a longer field name that begins with
        // it does not match; only the first match is read, and the value stays -1 if its number
        // does not parse.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            long long kb = -1;
            if (std::sscanf(line + length + 1, "%lld", &kb) == 1)
                value = kb;
            break;
        }
    }
    std::fclose(f);
    return value;
}

bool ChildRun::ok() const
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildRun RunChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // A fresh image rather than the forked parent: what the parent
        // built up (the tree builder's tables of names) is not the scan's.
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        std::fprintf(stderr, "exec %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ChildRun run;
    char buffer[4096];
    // The pipe is drained to end of file before waiting, so the child never blocks on a full pipe.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    struct rusage usage {};
    while (::wait4(pid, &run.status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    // Linux reports ru_maxrss in kilobytes, so it goes into maxRssKb unconverted.
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

std::string SelfPath()
{
    char path[4096];
    // readlink adds no terminating NUL, so the string is built from the length it returns.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        throw std::runtime_error(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
    return std::string(path, static_cast<size_t>(n));
}

}  // namespace bench
