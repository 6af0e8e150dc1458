/*
 * Separate process queries and setup steps: where the executable lives, argv[1], filling closed
 * standard descriptors with /dev/null, the umask read from /proc, a user's name, and raising the
 * open-file soft limit to the hard one.
 */
#include "platform/Process.h"

#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace pelmark {

std::string ProgramFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return "./";
        // A result that fills the buffer may be cut short, so it is read again with double the
        // room. The folder part keeps its trailing "/", and a path with no "/" gives "".
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            return path.substr(0, path.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string CommandLineArgument1(int argc, char** argv)
{
    return argc > 1 && argv[1] != nullptr ? std::string(argv[1]) : std::string();
}

void EnsureStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a descriptor that fcntl reports as EBADF counts as closed; any other answer leaves
        // it alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one: 0, 1 and 2 are taken in order.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            ::_exit(127);  // no /dev/null: nothing can be opened safely
        }
    }
}

mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value after "Umask:" is octal, such as 0022, and strtoul skips the blank before it.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return 022;  // a kernel that does not tell: the usual mask
}

std::string UserName(uid_t user)
{
    std::vector<char> buffer(4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the buffer is too small for the entry, so it doubles until the lookup fits or
    // ends otherwise.
    while (Sys().getpwuidR(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found != nullptr ? std::string(found->pw_name) : std::to_string(user);
}

void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace pelmark
