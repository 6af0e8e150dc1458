#include "check/Answers.h"

#include "check/Interrupt.h"
#include "check/Printable.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pelmark::check {

std::string QuestionLines(const std::string& question)
{
    std::string text;
    size_t start = 0;
    for (;;) {
        const size_t end = question.find("\r\n", start);
        text += EscapeControls(std::string_view(question).substr(start, end - start));
        if (end == std::string::npos)
            return text;
        text += '\n';
        start = end + 2;
    }
}

bool TerminalAnswers::ask(const std::string& question)
{
    console_.prompt(QuestionLines(question) + " [y/n] ");
    std::string line;
    if (!readLine(line)) {
        console_.prompt("\n");
        return false;
    }
    if (echo_)
        console_.prompt(EscapeControls(line) + "\n");
    // Blanks around the letter (and the CR of a CR LF) do not count.
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    const std::string answer = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    return answer == "y" || answer == "Y";
}

bool TerminalAnswers::readLine(std::string& line)
{
    if (ended_)
        return false;
    // One byte at a time, so nothing after the line break is taken from
    // stdin that the next question should read.
    for (;;) {
        if (InterruptSignal() != 0)
            return false;
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
        const int ready = ::poll(fds, InterruptFd() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) {
            ended_ = true;
            return false;
        }
        if (ready <= 0 || (fds[0].revents == 0))
            continue;  // the loop's first test sees the stop
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            ended_ = true;
            return !line.empty();
        }
        if (c == '\n')
            return true;
        line += c;
    }
}

}  // namespace pelmark::check
