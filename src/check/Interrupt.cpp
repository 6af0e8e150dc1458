#include "check/Interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace pelmark::check {

namespace {

volatile std::sig_atomic_t caught = 0;
int wakeRead = -1;
int wakeWrite = -1;

void OnSignal(int signal)
{
    if (caught != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    caught = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
}

}  // namespace

void InstallInterruptHandlers()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // without the pipe the default action (ending at once) stays
    wakeRead = fds[0];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal()
{
    return caught;
}

int InterruptFd()
{
    return wakeRead;
}

}  // namespace pelmark::check
