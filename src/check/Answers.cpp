/*
 * Reads yes or no answers to repair questions from a terminal, or answers them without input.
 * QuestionLines turns a question's CRLF lines into terminal-safe lines joined by '\n', and
 * AnswerOf trims a line and folds its case before matching English or Russian words.
 * TerminalAnswers::ask prompts and then reads lines through readLine, asking again up to
 * kTimesAsked times before it takes no. readLine reads stdin one byte at a time while also
 * watching the interrupt descriptor, and once stdin ends it sets ended_ so every later question
 * gets no without reading. AlwaysYes answers yes to questions that allow a general yes, or whose
 * explicit option is one of those it holds.
 */
#include "check/Answers.h"

#include <algorithm>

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
        // On the last piece find gives npos, and npos - start as the length takes the rest. For
        // example, "a\r\nb" gives ShownName of "a", then '\n', then ShownName of "b".
        const size_t end = question.find("\r\n", start);
        text += ShownName(std::string_view(question).substr(start, end - start), NameStyle::Terminal);
        if (end == std::string::npos)
            return text;
        text += '\n';
        start = end + 2;
    }
}

namespace {

// Lower case for ASCII and for the Russian capitals А to Я (UTF-8 D0 90 to
// D0 AF), which is all the answer words need.
std::string FoldCase(std::string_view text)
{
    std::string folded;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {
            folded += static_cast<char>(0xD0);
            folded += static_cast<char>(next + 0x20);
            ++i;
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {
            folded += static_cast<char>(0xD1);
            folded += static_cast<char>(next - 0x20);
            ++i;
        } else {
            folded += static_cast<char>(c);
        }
    }
    return folded;
}

}  // namespace

std::optional<bool> AnswerOf(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    // An empty line takes the default the prompt shows in capitals: no.
    if (first == std::string_view::npos)
        return false;
    // Trimming \r as well lets a line typed with a CRLF ending still match.
    const std::string word = FoldCase(line.substr(first, last - first + 1));
    // The words are compared after folding, so "ДА", "Yes" and "Y" all match. Anything else gives
    // nullopt, which makes ask put the question again.
    for (const char* yes : {"y", "yes", "д", "да"})
        if (word == yes)
            return true;
    for (const char* no : {"n", "no", "н", "нет"})
        if (word == no)
            return false;
    return std::nullopt;
}

bool TerminalAnswers::ask(const RepairQuestion& question)
{
    console_.prompt(QuestionLines(question.text) + " [y/N] ");
    for (int asked = 1;; ++asked) {
        std::string line;
        // readLine fails on an interrupt, on a poll error, or on end of input with nothing read.
        // The newline ends the prompt's line before the no.
        if (!readLine(line)) {
            console_.prompt("\n");
            return false;
        }
        if (echo_)
            console_.prompt(ShownName(line, NameStyle::Terminal) + "\n");
        if (const std::optional<bool> answer = AnswerOf(line))
            return *answer;
        if (asked == kTimesAsked) {
            console_.prompt("Ответ не понят — это «нет».\n");
            return false;
        }
        console_.prompt("Ответьте y (да) или n (нет) [y/N] ");
    }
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
        // When InterruptFd() is negative only stdin is polled. A timeout of -1 waits until input
        // arrives, the interrupt fires, or a signal breaks in.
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
        // At end of input a last line without a line break still counts as an answer, and ended_
        // makes the next call fail at once.
        if (n <= 0) {
            ended_ = true;
            return !line.empty();
        }
        if (c == '\n')
            return true;
        line += c;
    }
}

bool AlwaysYes::ask(const RepairQuestion& question)
{
    if (question.generalYes)
        return true;
    // Options are compared by pointer, not by text, so only the very option objects it was given
    // count.
    return question.explicitOption != nullptr &&
           std::find(explicitOptions_.begin(), explicitOptions_.end(), question.explicitOption) !=
               explicitOptions_.end();
}

}  // namespace pelmark::check
