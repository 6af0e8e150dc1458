#pragma once
// Who answers the question asked for a damaged table that can be repaired.

#include "check/Console.h"

#include <string>

namespace pelmark::check {

class Answers {
public:
    virtual ~Answers() = default;
    // `question` is the window's question text, lines joined by CR LF.
    virtual bool ask(const std::string& question) = 0;
};

// --repair --yes: every repair goes ahead unasked.
class AlwaysYes : public Answers {
public:
    bool ask(const std::string&) override { return true; }
};

// --repair on a terminal: the question on stderr, one line read from stdin.
// "y" or "Y" is Yes; anything else, end of input, or Ctrl-C is No.
class TerminalAnswers : public Answers {
public:
    // `echo`: stdin only stands in for a terminal, which would have shown
    // what was typed; the answer is repeated after the question instead.
    TerminalAnswers(Console& console, bool echo) : console_(console), echo_(echo) {}
    bool ask(const std::string& question) override;

private:
    // One line of stdin without its line break; false at end of input or
    // when a stop was asked for.
    bool readLine(std::string& line);

    Console& console_;
    bool echo_;
    bool ended_ = false;  // end of input was seen: no later question reads
};

// The question as terminal lines: CR LF becomes a line break, and control
// bytes in the path are escaped.
std::string QuestionLines(const std::string& question);

}  // namespace pelmark::check
