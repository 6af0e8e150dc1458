#pragma once
// The run's totals and the exit status they make.

#include "repair/findings/Findings.h"
#include "repair/kinds/DamageKind.h"

#include <cstdint>
#include <vector>

namespace pelmark::check {

// Exit status bits, as fsck(8) has them, OR-ed together: "5" is some
// repaired and some left.
inline constexpr int kExitClean = 0;
inline constexpr int kExitRepaired = 1;     // a table or memo file was repaired
inline constexpr int kExitDamageLeft = 4;   // damage found and left as it is
inline constexpr int kExitOperational = 8;  // something could not be checked, or written
inline constexpr int kExitUsage = 16;
inline constexpr int kExitInterrupted = 32;  // Ctrl-C or SIGTERM; the summary was still written

// One kind's figures.
struct KindCounts {
    int64_t damaged = 0;     // files judged damaged (or unreadable), repaired ones included
    int64_t repairable = 0;  // of those, ones whose bytes can be rewritten
    int64_t tooDamaged = 0;  // of those, ones no repair can mend, lost ones aside
    int64_t lost = 0;        // of those, ones whose contents are gone (zeros, nothing)
    int64_t repaired = 0;
    int64_t left = 0;        // files that need attention and did not get it (refusals too)
};

struct Summary {
    int64_t checked = 0;           // files whose name matched *.DBF
    int64_t errors = 0;            // failed files, ended walks, report file failures
    int64_t indexesToRebuild = 0;  // index files of the tables repaired
    int64_t mountsSkipped = 0;     // file systems inside the walk, not entered
    int64_t excluded = 0;          // folders and tables left out by --exclude
    int64_t damageLeft = 0;        // files that need attention and did not get it
    int64_t operational = 0;       // of the errors, those of the check's own trouble
    int64_t emptyStarts = 0;       // start folders in which no table at all was found
    int64_t otherFailures = 0;     // the metrics file, say: not a finding, still a failure
    bool interrupted = false;
    // Each kind's, by its place in the list of kinds.
    std::vector<KindCounts> kinds;

    const KindCounts& of(const KindWords& kind) const;
    KindCounts& of(const KindWords& kind);

    void add(const FileFinding& finding);
    void add(const WalkFailure&);
    void add(const MountSkipped&) { ++mountsSkipped; }
    void add(const StaleCopy&) {}  // tidying, not damage: no count, no status
    void add(const Finding& finding)
    {
        std::visit([this](const auto& f) { add(f); }, finding);
    }

    // What was added since `before` was taken of this summary: one start
    // folder's own figures.
    Summary since(const Summary& before) const;

    // A table found damaged and repaired gives 1, not 0: the status tells
    // that the tree needed attention.
    int exitStatus() const;
};

}  // namespace pelmark::check
