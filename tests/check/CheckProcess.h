#pragma once
// Runs the real pelmark-check as a child process, its stdin, stdout and
// stderr on pipes (or stdin and stderr on a pseudo-terminal), so tests see
// exactly what a user or a cron job would.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelmark::test {

struct CheckOutput {
    int status = -1;  // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;  // or everything the terminal showed, for a run on one
};

struct CheckCall {
    std::vector<std::string> args;  // without the program
    std::string input;              // written to stdin, which is then closed
    // Added to the environment; PELMARK_REPORT_DIR and
    // PELMARK_CHECK_ASSUME_TTY are removed unless given here.
    std::map<std::string, std::string> env;
    std::optional<uid_t> runAs;  // drop to this user (and its group) first
    std::vector<gid_t> groups;   // with runAs: the user's other groups
    // Run as `wrapper... pelmark-check args` (found on PATH): unshare, say.
    std::vector<std::string> wrapper{};
    // JOURNAL_STREAM names the child's stdout, as systemd sets it for a
    // service whose output goes to the journal.
    bool stdoutIsJournal = false;
    // Another build of pelmark-check (a test's own, with a kind of its
    // own); empty for the program under test.
    std::string program{};
    // The folder it starts in; empty for the test's own.
    std::string cwd{};
};

const char* CheckExecutable();

CheckOutput RunCheck(const CheckCall& call);

// Stdin and stderr on one pseudo-terminal (as in an interactive shell),
// stdout on a pipe. `input` is typed into the terminal before the start.
CheckOutput RunCheckOnTerminal(const CheckCall& call);

// A run that a test steers while it goes: stdin stays open until closed.
class RunningCheck {
public:
    explicit RunningCheck(const CheckCall& call);
    ~RunningCheck();
    RunningCheck(const RunningCheck&) = delete;
    RunningCheck& operator=(const RunningCheck&) = delete;

    // Reads stderr until `text` has appeared `times` times in all; false if
    // the child ended first.
    bool waitForErr(const std::string& text, size_t times = 1);
    // Writes to its stdin, as a user typing an answer.
    void type(const std::string& text);
    void signal(int sig);
    // Closes stdin, reads to the end and waits for the child.
    CheckOutput finish();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    CheckOutput output_;
};

}  // namespace pelmark::test
