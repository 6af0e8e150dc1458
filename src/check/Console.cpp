#include "check/Console.h"

#include "platform/FileIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>

namespace pelmark::check {

// Plain write(2) through WriteAll: nothing sits in a buffer when a question
// waits for an answer, and stdout and stderr reach a shared terminal in the
// order written. A closed pipe or a full disk is not the check's failure,
// so what WriteAll answers is not looked at.

namespace {

std::string Line(std::string_view line, Priority priority, bool toJournal)
{
    std::string text;
    if (toJournal && priority != Priority::None) {
        text += '<';
        text += static_cast<char>('0' + static_cast<int>(priority));  // 3 to 6
        text += '>';
    }
    text += line;
    text += '\n';
    return text;
}

}  // namespace

void Console::out(std::string_view line, Priority priority)
{
    clearStatus();
    pelmark::WriteAll(STDOUT_FILENO, Line(line, priority, outToJournal_));
}

void Console::err(std::string_view line, Priority priority)
{
    clearStatus();
    pelmark::WriteAll(STDERR_FILENO, Line(line, priority, errToJournal_));
}

bool IsJournalStream(int fd)
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    if (stream == nullptr || std::sscanf(stream, "%llu:%llu", &device, &inode) != 2)
        return false;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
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
