#pragma once
// Standard output and standard error, and the one-line status that may sit
// at the bottom of a terminal: it is wiped before anything else is written,
// so no line ever starts in the middle of it.

#include <string_view>

namespace pelmark::check {

// How much a line matters, in syslog's numbers: the journal files a line
// that starts with "<4>" as a warning, so `journalctl -p warning` shows
// what needs attention.
enum class Priority {
    None = -1,
    Error = 3,    // could not be checked or written
    Warning = 4,  // damage
    Notice = 5,   // worth knowing, needs nothing (a file system not entered)
    Info = 6,     // the summary
};

class Console {
public:
    // `statusShown`: the status line may be drawn (standard error is a terminal).
    // `outToJournal`, `errToJournal`: the stream is systemd's journal, and
    // its lines carry their priority.
    explicit Console(bool statusShown, bool outToJournal = false, bool errToJournal = false)
        : statusShown_(statusShown), outToJournal_(outToJournal), errToJournal_(errToJournal)
    {
    }

    bool statusShown() const { return statusShown_; }

    // A whole line on stdout; the line break is added.
    void out(std::string_view line, Priority priority = Priority::None);
    // A whole line on stderr; the line break is added.
    void err(std::string_view line, Priority priority = Priority::Error);
    // Text on stderr left open for an answer typed after it.
    void prompt(std::string_view text);

    // Replaces the status line; nothing when it may not be drawn.
    void status(std::string_view text);
    void clearStatus();

private:
    bool statusShown_;
    bool outToJournal_;
    bool errToJournal_;
    bool statusDrawn_ = false;
};

// Whether `fd` is the stream systemd connected to its journal (the
// JOURNAL_STREAM it gave names its device and inode).
bool IsJournalStream(int fd);

}  // namespace pelmark::check
