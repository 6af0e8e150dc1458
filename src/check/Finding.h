#pragma once
// What the check found that deserves a line of output.

#include "repair/CompanionFiles.h"
#include "repair/ScanView.h"

#include <string>

namespace pelmark::check {

// One table that needs attention: damaged, or its check (or its repair)
// failed. A table that was never judged has only its path and the error.
struct TableFinding {
    std::string path;
    bool judged = false;
    TableFacts facts;    // when judged
    std::string error;   // "Ошибка: ..." when the check or the repair failed
    bool repaired = false;
    std::string backup;  // when repaired
};

// An error that ended the walk of one folder given on the command line, or
// (skipped) a folder below it that could not be listed.
struct WalkFailure {
    std::string folder;  // as given
    std::string at;      // the folder being listed when it happened
    std::string error;   // "Ошибка: ..."
    bool skipped = false;  // the walk went on without that folder
};

}  // namespace pelmark::check
