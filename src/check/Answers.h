#pragma once
// Who answers the question asked for a damaged table that can be repaired.

#include "check/Console.h"
#include "repair/kinds/DamageKind.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark::check {

class Answers {
public:
    virtual ~Answers() = default;
    // The window's question: its text's lines joined by CR LF.
    virtual bool ask(const RepairQuestion& question) = 0;
};

// --repair --yes: unasked, yes to what a general yes answers (the questions
// marked so), and to what the run's own options ask for by name
// (--cut-fragment); no to every other question.
class AlwaysYes : public Answers {
public:
    explicit AlwaysYes(std::vector<std::string> explicitOptions = {}) : explicitOptions_(std::move(explicitOptions)) {}
    bool ask(const RepairQuestion& question) override;

private:
    std::vector<std::string> explicitOptions_;
};

// --repair on a terminal: the question on stderr, one line read from stdin.
// y, yes, д, да are Yes, n, no, н, нет No, in either letter case; anything
// else asks again, three times in all, and is then No, as are the end of
// input and Ctrl-C.
class TerminalAnswers : public Answers {
public:
    // `echo`: stdin only stands in for a terminal, which would have shown
    // what was typed; the answer is repeated after the question instead.
    TerminalAnswers(Console& console, bool echo) : console_(console), echo_(echo) {}
    bool ask(const RepairQuestion& question) override;

private:
    // One line of stdin without its line break; false at end of input or
    // when a stop was asked for.
    bool readLine(std::string& line);

    Console& console_;
    bool echo_;
    bool ended_ = false;  // end of input was seen: no later question reads
};

// What a typed line answers: Yes, No, or nothing understood. Blanks around
// the word (and the CR of a CR LF) do not count; an empty line is No, the
// default the prompt [y/N] shows.
std::optional<bool> AnswerOf(std::string_view line);

inline constexpr int kTimesAsked = 3;

// The question as terminal lines: CR LF becomes a line break, and control
// bytes in the path are escaped.
std::string QuestionLines(const std::string& question);

}  // namespace pelmark::check
