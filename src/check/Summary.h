#pragma once
// The run's totals and the exit status they make.

#include "repair/Findings.h"

#include <cstdint>

namespace pelmark::check {

inline constexpr int kExitClean = 0;
inline constexpr int kExitFound = 1;  // something is damaged or failed
inline constexpr int kExitUsage = 2;

struct Summary {
    int64_t checked = 0;     // files whose name matched *.DBF
    int64_t damaged = 0;     // tables judged damaged, repaired ones included
    int64_t repairable = 0;  // of those, ones whose count can be rewritten
    int64_t tooDamaged = 0;  // of those, the rest
    int64_t repaired = 0;
    int64_t errors = 0;      // failed tables, ended walks, report file failures
    int64_t memoDamaged = 0;       // memo files whose header is damaged or unreadable, repaired ones included
    int64_t memoRepaired = 0;
    int64_t indexesToRebuild = 0;  // index files of the tables repaired
    int64_t mountsSkipped = 0;     // file systems inside the walk, not entered
    bool interrupted = false;

    void add(const TableFinding& finding);
    void add(const WalkFailure&) { ++errors; }
    void add(const MemoFinding& finding);
    void add(const MountSkipped&) { ++mountsSkipped; }
    void add(const Finding& finding)
    {
        std::visit([this](const auto& f) { add(f); }, finding);
    }

    // A table found damaged keeps the status at 1 even when it was repaired:
    // the status tells that the tree needed attention.
    int exitStatus() const { return damaged > 0 || errors > 0 || memoDamaged > 0 ? kExitFound : kExitClean; }
};

}  // namespace pelmark::check
