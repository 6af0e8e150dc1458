#pragma once
// What a walk met that deserves a line: a file that needs attention (a
// table, a memo file), a folder that could not be read, a file system not
// entered, a copy left by a repair that was killed.
// pelmark-check writes each as it is found; the window lists them at the
// end of its run.

#include "repair/findings/FileFinding.h"

#include <string>
#include <variant>

namespace pelmark {

// An error that ended the walk of one start folder, or (skipped) a folder
// below it that could not be listed.
struct WalkFailure {
    std::string folder;  // the start folder, as given
    std::string at;      // the folder being listed when it happened
    std::string error;   // "Ошибка: ..."
    bool skipped = false;  // the walk went on without that folder
    ErrorCode code = ErrorCode::Other;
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

// Whether the run could repair: its words then say that a file this user
// may not write is one the user cannot repair.
enum class RepairRun { ReportOnly, Repairing };

// A file that needs attention is a FileFinding, whatever its kind.
using Finding = std::variant<FileFinding, WalkFailure, MountSkipped, StaleCopy>;

}  // namespace pelmark
