#include "check/Console.h"

#include "platform/FileIo.h"

#include <unistd.h>

#include <string>

namespace pelmark::check {

// Plain write(2) through WriteAll: nothing sits in a buffer when a question
// waits for an answer, and stdout and stderr reach a shared terminal in the
// order written. A closed pipe or a full disk is not the check's failure,
// so what WriteAll answers is not looked at.

void Console::out(std::string_view line)
{
    clearStatus();
    std::string text(line);
    text += '\n';
    pelmark::WriteAll(STDOUT_FILENO, text);
}

void Console::err(std::string_view line)
{
    clearStatus();
    std::string text(line);
    text += '\n';
    pelmark::WriteAll(STDERR_FILENO, text);
}

void Console::prompt(std::string_view text)
{
    clearStatus();
    pelmark::WriteAll(STDERR_FILENO, text);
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
    pelmark::WriteAll(STDERR_FILENO, line);
    statusDrawn_ = true;
}

void Console::clearStatus()
{
    if (!statusDrawn_)
        return;
    pelmark::WriteAll(STDERR_FILENO, "\r\x1b[K");
    statusDrawn_ = false;
}

}  // namespace pelmark::check
