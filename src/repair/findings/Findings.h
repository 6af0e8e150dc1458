#pragma once
// What a walk met that deserves a line: a table that needs attention, a
// folder that could not be read, a file system not entered, a memo file, a
// copy left by a repair that was killed.
// pelmark-check writes each as it is found; the window lists them at the
// end of its run.

#include "repair/format/MemoHeader.h"
#include "repair/walk/ScanView.h"

#include <string>
#include <variant>

namespace pelmark {

// One table that needs attention: damaged, or its check (or its repair)
// failed. A table that was never judged has only its path and the error.
struct TableFinding {
    std::string path;
    bool judged = false;
    TableFacts facts;    // when judged
    std::string error;   // "Ошибка: ..." when the check or the repair failed
    bool repaired = false;
    std::string backup;  // when repaired
    bool operational = false;  // the error is the check's own trouble (see Failure)
};

// An error that ended the walk of one start folder, or (skipped) a folder
// below it that could not be listed.
struct WalkFailure {
    std::string folder;  // the start folder, as given
    std::string at;      // the folder being listed when it happened
    std::string error;   // "Ошибка: ..."
    bool skipped = false;  // the walk went on without that folder
};

// A folder that is the mount point of another file system, not entered.
struct MountSkipped {
    std::string path;    // with its trailing "/"
    std::string fsType;  // as the mount table says; empty when unknown
};

// What a repair or a restore killed halfway left beside a table: the copy of
// a backup not yet put in place, or a backup claimed for removal and not yet
// removed (or put back). A copy is removed by a run that may repair.
struct StaleCopy {
    std::string path;
    bool removed = false;
};

using Finding = std::variant<TableFinding, WalkFailure, MountSkipped, MemoFinding, StaleCopy>;

}  // namespace pelmark
