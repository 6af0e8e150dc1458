/*
 * Times pelmark-check with one job against its default job count on one tree and prints medians
 * and ratios against fixed goals. It always measures with a warm cache, and with a cold one or
 * over a slowed share when asked. RunParallel calls Warm first, then Cold and Network. Each of
 * them gets its runs from TimePair, which alternates the two job settings and checks every exit
 * status against the one the tree should give.
 */
#include "ParallelRun.h"

#include "CheckToolRun.h"
#include "ColdRun.h"
#include "Measure.h"
#include "PlainWalker.h"
#include "Report.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

namespace {

// These are the argument lists for the two settings. The default list passes no -j at all.
const std::vector<std::string> kOneJob = {"-j", "1"};
const std::vector<std::string> kDefaultJobs = {};  // pelmark-check's own default

// Holds the one-job and default durations in seconds, in run order, and whether every run exited
// with the wanted status.
struct Pair {
    std::vector<double> one, many;
    bool statusOk = true;
};

// Alternating runs of -j 1 and of the default, `before` run ahead of each.
Pair TimePair(const Options& o, const std::string& root, int runs, const std::vector<std::string>& environment,
              const std::function<void()>& before, int wantedStatus, const std::string& label)
{
    Pair pair;
    for (int i = 0; i < runs; ++i) {
        Progress(label + " run " + std::to_string(i + 1) + " of " + std::to_string(runs));
        // Each run does -j 1 and then the default, so drift over the runs falls on both sides
        // alike. `before` runs ahead of every invocation, outside the timed span.
        for (const bool many : {false, true}) {
            if (before)
                before();
            const Stopwatch clock;
            const int status = RunCheckToolQuietly(o.checkExe, many ? kDefaultJobs : kOneJob, root, environment);
            (many ? pair.many : pair.one).push_back(clock.seconds());
            pair.statusOk = pair.statusOk && status == wantedStatus;
        }
    }
    ProgressDone();
    return pair;
}

std::string Goal(double ratio, bool atLeast, double goal)
{
    const bool met = atLeast ? ratio >= goal : ratio <= goal;
    return Fixed(ratio, 2) + "   goal: ratio " + (atLeast ? ">= " : "<= ") + Fixed(goal, 2) + "   " +
           (met ? "met" : "NOT met");
}

bool Warm(const Options& o, const std::string& root, int wantedStatus)
{
    Heading("pelmark-check -j (warm cache)");
    // The untimed first runs bring the tree into the cache.
    RunCheckToolQuietly(o.checkExe, kOneJob, root, {});
    RunCheckToolQuietly(o.checkExe, kDefaultJobs, root, {});
    const Pair p = TimePair(o, root, o.runs, {}, nullptr, wantedStatus, "warm -j");
    Line("-j 1 median", Seconds(Median(p.one)));
    Line("-j default median", Seconds(Median(p.many)));
    // The goal asks the default to be at most 5% slower than -j 1 on a warm tree.
    Line("ratio default/one", Goal(Median(p.many) / Median(p.one), false, 1.05));
    return p.statusOk;
}

bool Cold(const Options& o, const std::string& root, int wantedStatus)
{
    Heading("pelmark-check -j (cold cache)");
    // This first drop both tests that dropping works and starts the section cold. If it fails, the
    // section is reported as skipped and counts as passed.
    if (!DropCaches()) {
        Line("skipped", std::string("the caches cannot be dropped here (") + std::strerror(errno) + "); run as root");
        return true;
    }
    const Pair p = TimePair(o, root, o.coldRuns, {}, [] { DropCaches(); }, wantedStatus, "cold -j");
    std::vector<double> plain;
    for (int i = 0; i < o.coldRuns; ++i) {
        Progress("cold plain walker run " + std::to_string(i + 1));
        DropCaches();
        const Stopwatch clock;
        WalkPlain(root);
        plain.push_back(clock.seconds());
    }
    ProgressDone();
    Line("-j 1 median", Seconds(Median(p.one)));
    Line("-j default median", Seconds(Median(p.many)));
    Line("plain walker median", Seconds(Median(plain)));
    Line("cold gain one/default", Goal(Median(p.one) / Median(p.many), true, 2.5));
    Line("cold gain plain/default", Goal(Median(plain) / Median(p.many), true, 2.5));
    return p.statusOk;
}

bool Network(const Options& o, const std::string& root, int wantedStatus)
{
    Heading("pelmark-check -j (network share, 0.5 ms a call)");
    const std::vector<std::string> environment = {std::string("LD_PRELOAD=") + PELMARK_SLOW_SHARE_SHIM,
                                                  "PELMARK_SLOW_ROOT=" + root, "PELMARK_SLOW_US=500"};
    const Pair p = TimePair(o, root, o.networkRuns, environment, nullptr, wantedStatus, "network -j");
    Line("shim", std::string(PELMARK_SLOW_SHARE_SHIM) + ": +0.5 ms on openat, pread, close on the tree");
    Line("-j 1 median", Seconds(Median(p.one)));
    Line("-j default median", Seconds(Median(p.many)));
    Line("network gain one/default", Goal(Median(p.one) / Median(p.many), true, 8.0));
    return p.statusOk;
}

}  // namespace

bool RunParallel(const std::string& root, const TreeCounts& tree, const Options& options)
{
    // The tool is expected to exit with 4 when the tree has damaged tables and with 0 otherwise.
    const int wantedStatus = tree.damaged > 0 ? 4 : 0;  // damage left, as found without --repair
    bool ok = Warm(options, root, wantedStatus);
    if (options.cold)
        ok = Cold(options, root, wantedStatus) && ok;
    if (options.network)
        ok = Network(options, root, wantedStatus) && ok;
    if (!ok)
        Line("checks", "FAILED: an exit status was not the tree's");
    return ok;
}

}  // namespace bench
