#pragma once
// pelmark-check run as a program over a tree, the way cron would run it:
// a fresh process each time, nothing on a terminal.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct CheckToolCount {
    bool ok = false;      // it ran and ended with a summary line
    int status = -1;      // its exit status
    int64_t checked = 0;  // from its --json summary
    int64_t damaged = 0;
};

// One run with --json, its summary read back, to see it walked the tree.
CheckToolCount CountCheckTool(const std::string& exe, const std::string& root);

// One run with stdin, stdout and stderr on /dev/null: what is timed.
// Returns the exit status (-1 when it did not exit normally).
int RunCheckToolQuietly(const std::string& exe, const std::string& root);

// The same with options (such as "-j", "1") and variables added to its
// environment ("NAME=value").
int RunCheckToolQuietly(const std::string& exe, const std::vector<std::string>& options, const std::string& root,
                        const std::vector<std::string>& environment);

}  // namespace bench
