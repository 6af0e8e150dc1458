#pragma once
// Standard output and standard error, and the one-line status that may sit
// at the bottom of a terminal: it is wiped before anything else is written,
// so no line ever starts in the middle of it.

#include <string_view>

namespace pelmark::check {

class Console {
public:
    // `statusShown`: the status line may be drawn (standard error is a terminal).
    explicit Console(bool statusShown) : statusShown_(statusShown) {}

    bool statusShown() const { return statusShown_; }

    // A whole line on stdout; the line break is added.
    void out(std::string_view line);
    // A whole line on stderr; the line break is added.
    void err(std::string_view line);
    // Text on stderr left open for an answer typed after it.
    void prompt(std::string_view text);

    // Replaces the status line; nothing when it may not be drawn.
    void status(std::string_view text);
    void clearStatus();

private:
    bool statusShown_;
    bool statusDrawn_ = false;
};

}  // namespace pelmark::check
