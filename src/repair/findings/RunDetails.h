#pragma once
// What one walk of the window met that needs attention, as the lines its
// end window shows under «Подробности», in the words pelmark-check uses:
// damaged tables left as they are and why, each repaired table with its
// backup and the index files to rebuild, folders that could not be read,
// file systems not entered, memo files; then, under a heading, healthy
// tables worth knowing about. In the walk's order, paths whole.
// A drive walked as a user meets many system folders it may not read: the
// first ten are named, then how many more, and they never hide a table.

#include "repair/findings/FindingCollector.h"

#include <string>
#include <vector>

namespace pelmark {

class RunDetails {
public:
    RunDetails();
    RunDetails(const RunDetails&) = delete;
    RunDetails& operator=(const RunDetails&) = delete;

    // Where the walk's events go.
    FindingCollector& events() { return collector_; }

    // The lines so far (what is held back is finished first); none when
    // nothing needs attention.
    std::vector<std::string> lines();

private:
    void add(const Finding& finding);

    FindingCollector collector_;
    std::vector<std::string> lines_;
    // Healthy tables with something worth knowing, after the rest under
    // a heading of their own.
    std::vector<std::string> notices_;
    int unreadableNamed_ = 0;
    int unreadableMore_ = 0;
};

// "и ещё N папок не прочитано", in the right form for N.
std::string MoreUnreadableFolders(int count);

}  // namespace pelmark
