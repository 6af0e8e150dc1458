#include "check/Console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace pelmark::check {

namespace {

// Plain write(2): nothing sits in a buffer when a question waits for an
// answer, and stdout and stderr reach a shared terminal in the order written.
void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // a closed pipe or a full disk is not the check's failure
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void Console::out(std::string_view line)
{
    clearStatus();
    std::string text(line);
    text += '\n';
    WriteAll(STDOUT_FILENO, text);
}

void Console::err(std::string_view line)
{
    clearStatus();
    std::string text(line);
    text += '\n';
    WriteAll(STDERR_FILENO, text);
}

void Console::prompt(std::string_view text)
{
    clearStatus();
    WriteAll(STDERR_FILENO, text);
}

void Console::status(std::string_view text)
{
    if (!statusShown_)
        return;
    // Back to the start of the line, the new text, then erase what an
    // earlier, longer text left to its right.
    std::string line = "\r";
    line += text;
    line += "\x1b[K";
    WriteAll(STDERR_FILENO, line);
    statusDrawn_ = true;
}

void Console::clearStatus()
{
    if (!statusDrawn_)
        return;
    WriteAll(STDERR_FILENO, "\r\x1b[K");
    statusDrawn_ = false;
}

}  // namespace pelmark::check
