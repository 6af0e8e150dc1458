// pelmark_bench: see --help.

#include "platform/WriteLease.h"
#include "ColdRun.h"
#include "LeaseRun.h"
#include "Measure.h"
#include "MemoryRun.h"
#include "Options.h"
#include "ParallelRun.h"
#include "PlainWalker.h"
#include "Report.h"
#include "SyscallCount.h"
#include "TimingRun.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Copies the tree fields of the options one by one, so a given seed and shape always reach
// BuildTree unchanged.
bench::TreeShape ShapeOf(const bench::Options& o)
{
    bench::TreeShape shape;
    shape.folders = o.folders;
    shape.files = o.files;
    shape.tableShare = o.tableShare;
    shape.damagedShare = o.damagedShare;
    shape.maxDepth = o.maxDepth;
    shape.seed = o.seed;
    return shape;
}

// What a tree holds, for one given as it is.
bench::TreeCounts CountTree(const std::string& root)
{
    // Used only when no tree was built (an existing one was named), so a run that needs the counts
    // walks the tree to get them.
    const bench::PlainWalk walk = bench::WalkPlain(root);
    bench::TreeCounts counts;
    counts.files = walk.files;
    counts.folders = walk.folders;
    counts.tables = walk.tables;
    counts.damaged = walk.damaged;
    return counts;
}

int Run(const bench::Options& o)
{
    // A child scan process does only its scan and exits with its code; none of the runs below
    // happen in it.
    if (!o.scanChild.empty())
        return bench::ScanChildMain(o.scanChild);

    bool ok = true;
    if (o.timing || o.treeOnly) {
        std::string root = o.existing;
        std::optional<bench::TreeCounts> made;
        bool removeRoot = false;
        // An existing tree is used as it is. Otherwise one is built, either in a fresh temporary
        // root (removed whole later) or in the named root, emptied first.
        if (root.empty()) {
            if (o.root.empty()) {
                root = bench::MakeTempRoot("tree");
                removeRoot = true;
            } else {
                root = o.root;
                bench::PrepareEmptyRoot(root);
            }
            // The clock covers only BuildTree, not the printing of its numbers.
            const bench::Stopwatch clock;
            made = bench::BuildTree(root, ShapeOf(o));
            bench::Heading("tree");
            bench::Line("built", root + " in " + bench::Seconds(clock.seconds()));
            bench::Line("folders", bench::Count(made->folders));
            bench::Line("files", bench::Count(made->files));
            bench::Line("tables", bench::Count(made->tables) + " (damaged " + bench::Count(made->damaged) + ")");
            bench::Line("bytes", bench::Count(made->bytes));
        }
        if (!o.treeOnly) {
            // The run is on the left of &&, so every run is still called after an earlier failure;
            // ok only remembers that one failed.
            ok = bench::RunTiming(root, made, o) && ok;
            if (o.cold)
                ok = bench::RunCold(root, o) && ok;
            if (o.parallel && (o.part == bench::Part::All || o.part == bench::Part::Check))
                ok = bench::RunParallel(root, made ? *made : CountTree(root), o) && ok;
            // Only a tree built here is removed, and never with keep set, so an existing tree is
            // never touched.
            if (made && !o.keep) {
                bench::Progress("removing " + root);
                // A folder the user named stays; only what was built in it goes.
                bench::RemoveTree(root, !removeRoot);
                bench::ProgressDone();
            }
        }
    }
    if (o.timing && o.syscalls && !o.treeOnly && (o.part == bench::Part::All || o.part == bench::Part::Check))
        ok = bench::RunSyscallCount(o.checkExe) && ok;
    if (o.timing && o.lease && !o.treeOnly)
        ok = bench::RunLeaseCost(o.leaseRepairs) && ok;
    if (o.memory && !o.treeOnly)
        ok = bench::RunMemory(o) && ok;
    // Exit codes: 0 when every run passed, 1 when any failed; main returns 2 for an exception.
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    pelmark::SetLeaseBreakSignalAside();  // as the programs: a lease's break must not end us
    try {
        const bench::Options options = bench::ParseOptions(argc, argv);
        if (options.help) {
            bench::PrintHelp(argv[0]);
            return 0;
        }
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmark_bench: %s\n", e.what());
        return 2;
    }
}
