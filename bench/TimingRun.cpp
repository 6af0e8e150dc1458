/*
 * Times ScanFolder, the plain readdir walker and the pelmark-check program on one tree with a warm
 * cache, and checks that every walk saw what the tree holds. RunTiming first makes one untimed
 * pass of each chosen walker, which fills the cache and settles the expected counts. It then
 * alternates the timed runs and prints medians, spreads, rates and the ratios to the plain walker.
 * A Checker shared by every step records each mismatch on stderr without stopping, so all runs
 * finish and the result is false if any count disagreed.
 */
#include "TimingRun.h"

#include "CheckToolRun.h"
#include "Measure.h"
#include "PlainWalker.h"
#include "Report.h"
#include "ScanRun.h"

#include <cstdio>
#include <vector>

namespace bench {

namespace {

// ok starts true and can only be turned false, so one mismatch anywhere fails the whole timing;
// each mismatch prints its own line, so several can be seen at once.
struct Checker {
    bool ok = true;
    void expect(const char* what, int64_t seen, int64_t wanted)
    {
        if (seen == wanted)
            return;
        ok = false;
        std::fprintf(stderr, "MISMATCH: %s is %lld, the tree holds %lld\n", what, static_cast<long long>(seen),
                     static_cast<long long>(wanted));
    }
};

// On a generated tree ScanFolder must check each table once and ask one question per damaged
// table; it must also print no plain error message and restore nothing, so those two are always
// expected to be zero.
void CheckScan(Checker& check, const ScanResult& r, const TreeCounts& tree)
{
    check.expect("ScanFolder's checkedCount", r.checked, tree.tables);
    check.expect("ScanFolder's questions", r.questions, tree.damaged);
    check.expect("ScanFolder's error messages", r.plainMessages, 0);
    check.expect("ScanFolder's repairs", r.restored, 0);
}

void CheckPlain(Checker& check, const PlainWalk& w, const TreeCounts& tree)
{
    check.expect("plain walker's files", w.files, tree.files);
    check.expect("plain walker's folders", w.folders, tree.folders);
    check.expect("plain walker's tables", w.tables, tree.tables);
    check.expect("plain walker's damaged tables", w.damaged, tree.damaged);
}

void CheckTool(Checker& check, const CheckToolCount& c, const TreeCounts& tree)
{
    // Without a summary the checked and damaged counts are not meaningful, so they are not
    // compared; only this one failure is reported.
    if (!c.ok) {
        check.ok = false;
        std::fprintf(stderr, "MISMATCH: pelmark-check ended without a summary (status %d)\n", c.status);
        return;
    }
    check.expect("pelmark-check's checked files", c.checked, tree.tables);
    check.expect("pelmark-check's damaged tables", c.damaged, tree.damaged);
    // The tool is expected to exit with 1 when the tree holds any damaged table and with 0
    // otherwise.
    check.expect("pelmark-check's exit status", c.status, tree.damaged > 0 ? 1 : 0);
}

// times must not be empty, since front() seeds the minimum and maximum. Rates divide the tree's
// counts by the median: 100000 files with a median of 0.5 s gives 200000 files a second.
void PrintWalker(const std::string& label, const std::vector<double>& times, int64_t files, int64_t tables)
{
    const double median = Median(times);
    double lo = times.front(), hi = times.front();
    for (double t : times) {
        lo = t < lo ? t : lo;
        hi = t > hi ? t : hi;
    }
    Line(label + " median", Seconds(median) + "  (min " + Seconds(lo) + ", max " + Seconds(hi) + ")");
    Line(label + " rate", Rate(files / median, "files") + ", " + Rate(tables / median, "tables"));
}

}  // namespace

bool RunTiming(const std::string& root, std::optional<TreeCounts> made, const Options& options)
{
    const Part part = options.part;
    // Part::Both selects the scan and the plain walker but not pelmark-check; Part::All selects
    // all three.
    const bool doScan = part == Part::All || part == Part::Both || part == Part::Scan;
    const bool doPlain = part == Part::All || part == Part::Both || part == Part::Plain;
    const bool doCheck = part == Part::All || part == Part::Check;
    Checker check;

    // The untimed first runs bring the tree into the cache; the plain one
    // goes first so that, for a tree given as it is, it can tell the counts.
    Progress("warming up");
    TreeCounts tree;
    // With builder counts they are the truth and the first plain walk is checked against them;
    // without them that walk defines the counts, so its own check cannot fail.
    if (doPlain || !made) {
        const PlainWalk first = WalkPlain(root);
        if (made) {
            tree = *made;
        } else {
            tree.files = first.files;
            tree.folders = first.folders;
            tree.tables = first.tables;
            tree.damaged = first.damaged;
        }
        CheckPlain(check, first, tree);
    } else {
        tree = *made;
    }
    if (doScan)
        CheckScan(check, RunScan(root), tree);
    if (doCheck)
        CheckTool(check, CountCheckTool(options.checkExe, root), tree);

    std::vector<double> scanTimes, plainTimes, checkTimes;
    // Within a round the walkers run in turn, so drift in the cache or the machine falls on all of
    // them alike; each result is checked after its clock stops, so checking is not timed.
    for (int i = 0; i < options.runs; ++i) {
        Progress("timed run " + std::to_string(i + 1) + " of " + std::to_string(options.runs));
        if (doScan) {
            const Stopwatch clock;
            const ScanResult r = RunScan(root);
            scanTimes.push_back(clock.seconds());
            CheckScan(check, r, tree);
        }
        if (doPlain) {
            const Stopwatch clock;
            const PlainWalk w = WalkPlain(root);
            plainTimes.push_back(clock.seconds());
            CheckPlain(check, w, tree);
        }
        if (doCheck) {
            // The whole program: start-up, walk, summary, exit.
            const Stopwatch clock;
            const int status = RunCheckToolQuietly(options.checkExe, root);
            checkTimes.push_back(clock.seconds());
            // RunCheckToolQuietly yields only the exit status, so timed runs of the tool check
            // that and nothing more.
            check.expect("pelmark-check's exit status", status, tree.damaged > 0 ? 1 : 0);
        }
    }
    ProgressDone();

    Heading("timing (warm cache)");
    Line("tree", root);
    Line("folders", Count(tree.folders));
    Line("files", Count(tree.files));
    Line("tables", Count(tree.tables) + " (damaged " + Count(tree.damaged) + ")");
    Line("runs", std::to_string(options.runs) + " of each, alternating, after one untimed run of each");
    if (doScan)
        PrintWalker("ScanFolder", scanTimes, tree.files, tree.tables);
    if (doPlain)
        PrintWalker("plain walker", plainTimes, tree.files, tree.tables);
    if (doCheck)
        PrintWalker("pelmark-check", checkTimes, tree.files, tree.tables);
    if (doScan && doPlain) {
        // A scan median of 1.2 s against a plain median of 1.0 s gives 1.20, which meets the 1.3
        // goal.
        const double ratio = Median(scanTimes) / Median(plainTimes);
        Line("ratio scan/plain", Fixed(ratio, 2) + "   goal: ratio <= 1.3   " + (ratio <= 1.3 ? "met" : "NOT met"));
    }
    if (doCheck && doPlain) {
        const double ratio = Median(checkTimes) / Median(plainTimes);
        Line("ratio check/plain", Fixed(ratio, 2) + "   goal: ratio <= 1.3   " + (ratio <= 1.3 ? "met" : "NOT met"));
    }
    Line("checks", check.ok ? "every walk saw every table" : "FAILED (see stderr)");
    return check.ok;
}

}  // namespace bench
