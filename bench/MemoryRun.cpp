/*
 * Measures the peak memory of a scan on two tree sizes. MeasureSize builds a temporary tree,
 * starts this same program again with --scan-child for each repeat, reads the name and number
 * lines that ScanChildMain prints and checks that the child saw every table; it then runs the
 * check tool under a slowing preload and records its ru_maxrss. RunMemory compares the large
 * tree's medians with the small tree's against the growth goals.
 */
#include "MemoryRun.h"

#include "Measure.h"
#include "Report.h"
#include "ScanRun.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace bench {

namespace {

// Sets the folder count: 100,000 files give 2,000 folders, and fewer than 50 files still give one.
constexpr int64_t kFilesPerFolder = 50;
constexpr double kTableShare = 0.05;
// 2 MB for the scan's growth; the check tool's goal is twice this, 4 MB.
constexpr int64_t kGoalGrowthKb = 2 * 1024;

std::map<std::string, int64_t> ParseKeyValues(const std::string& text)
{
    std::map<std::string, int64_t> values;
    std::istringstream in(text);
    std::string key;
    long long value = 0;
    // Reads whitespace-separated name and number pairs until one fails to parse; a repeated name
    // keeps its last value.
    while (in >> key >> value)
        values[key] = value;
    return values;
}

struct SizeResult {
    int64_t files = 0;
    int64_t tables = 0;
    int64_t hwmKb = 0;      // median over the children of VmHWM
    int64_t hwmMinKb = 0;
    int64_t hwmMaxKb = 0;
    int64_t maxRssKb = 0;   // median of wait4's ru_maxrss
    int64_t startKb = 0;    // VmRSS before the scan began
    double scanSeconds = 0;
    int64_t checkMaxRssKb = 0;  // pelmark-check -j with its workers looking ahead
    bool ok = true;
};


int64_t MedianOf(std::vector<int64_t> v)
{
    std::sort(v.begin(), v.end());
    // The element at size / 2 of the sorted copy, so even sizes give the upper middle: {5, 9}
    // gives 9, where Median would give 7.
    return v[v.size() / 2];
}

// pelmark-check at its default -j over a tree made to answer slowly, so
// that its workers do look ahead: its peak RSS (ru_maxrss), median.
int64_t LookAheadPeakKb(const Options& options, const std::string& root, int repeats)
{
    ::setenv("LD_PRELOAD", PELMARK_SLOW_SHARE_SHIM, 1);
    ::setenv("PELMARK_SLOW_ROOT", root.c_str(), 1);
    ::setenv("PELMARK_SLOW_US", "20", 1);
    std::vector<int64_t> peaks;
    for (int i = 0; i < repeats; ++i) {
        Progress("pelmark-check -j looking ahead: run " + std::to_string(i + 1) + " of " + std::to_string(repeats));
        // The variables set above are in this process's environment, so the child inherits them
        // through execv; they are cleared after the loop so that later scan children run without
        // the shim.
        peaks.push_back(RunChild({options.checkExe, "--", root}).maxRssKb);
    }
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("PELMARK_SLOW_ROOT");
    ::unsetenv("PELMARK_SLOW_US");
    return MedianOf(peaks);
}

SizeResult MeasureSize(int64_t files, const Options& options)
{
    SizeResult result;
    TreeShape shape;
    shape.files = files;
    shape.folders = std::max<int64_t>(files / kFilesPerFolder, 1);
    shape.tableShare = kTableShare;
    shape.damagedShare = 0.0;
    shape.maxDepth = options.maxDepth;
    shape.seed = options.seed;

    const std::string root = MakeTempRoot("mem");
    const Stopwatch buildClock;
    const TreeCounts made = BuildTree(root, shape);
    const double buildSeconds = buildClock.seconds();
    result.files = made.files;
    result.tables = made.tables;

    std::vector<int64_t> hwm, maxRss, start;
    std::vector<double> seconds;
    const std::string self = SelfPath();
    for (int i = 0; i < options.memoryRepeats; ++i) {
        Progress("measuring " + Count(files) + "-file tree: child " + std::to_string(i + 1) + " of " +
                 std::to_string(options.memoryRepeats));
        // Each measurement is a fresh process running only the scan, so its peak leaves out the
        // tree this process just built.
        const ChildRun run = RunChild({self, "--scan-child", root});
        auto values = ParseKeyValues(run.output);
        // A failed child, or one with no VmHWM line, is left out of every median and marks the
        // result failed.
        if (!run.ok() || values.count("vmhwm_kb") == 0) {
            std::fprintf(stderr, "scan child failed (status %d): %s\n", run.status, run.output.c_str());
            result.ok = false;
            continue;
        }
        // A mismatch marks the result failed, but that child's figures are still counted.
        if (values["checked"] != made.tables) {
            std::fprintf(stderr, "MISMATCH: the child's checkedCount is %lld, the tree holds %lld tables\n",
                         static_cast<long long>(values["checked"]), static_cast<long long>(made.tables));
            result.ok = false;
        }
        hwm.push_back(values["vmhwm_kb"]);
        start.push_back(values["start_rss_kb"]);
        // The child reports microseconds; dividing by 1e6 gives seconds.
        seconds.push_back(values["scan_us"] / 1e6);
        maxRss.push_back(run.maxRssKb);
    }
    ProgressDone();
    if (!hwm.empty()) {
        result.hwmKb = MedianOf(hwm);
        result.hwmMinKb = *std::min_element(hwm.begin(), hwm.end());
        result.hwmMaxKb = *std::max_element(hwm.begin(), hwm.end());
        result.maxRssKb = MedianOf(maxRss);
        result.startKb = MedianOf(start);
        result.scanSeconds = Median(seconds);
    } else {
        result.ok = false;
    }

    result.checkMaxRssKb = LookAheadPeakKb(options, root, options.memoryRepeats);
    ProgressDone();

    const std::string label = Count(files) + " files";
    Line(label + ": tree", Count(made.folders) + " folders, " + Count(made.tables) + " tables, built in " +
                               Seconds(buildSeconds) + (options.keep ? ", kept at " + root : ""));
    Line(label + ": peak RSS", Kilobytes(result.hwmKb) + "  VmHWM, median of " + std::to_string(hwm.size()) +
                                   " (min " + std::to_string(result.hwmMinKb) + ", max " +
                                   std::to_string(result.hwmMaxKb) + ")");
    Line(label + ": ru_maxrss", Kilobytes(result.maxRssKb));
    Line(label + ": RSS at start", Kilobytes(result.startKb) + "  (before the scan)");
    Line(label + ": scan time", Seconds(result.scanSeconds) + "  (median of the children)");
    Line(label + ": pelmark-check -j", Kilobytes(result.checkMaxRssKb) + "  ru_maxrss, default -j, workers looking ahead");

    if (!options.keep) {
        Progress("removing " + root);
        RemoveTree(root);
        ProgressDone();
    }
    return result;
}

}  // namespace

bool RunMemory(const Options& options)
{
    Heading("peak resident memory of ScanFolder (child process per run)");
    const SizeResult small = MeasureSize(options.memorySmall, options);
    const SizeResult large = MeasureSize(options.memoryLarge, options);
    // A difference of the median VmHWM values: 9,000 kB small and 10,500 kB large give 1,500 kB,
    // under 2,048, so the goal is met.
    const int64_t growth = large.hwmKb - small.hwmKb;
    Line("growth", Kilobytes(growth) + "   goal: growth < 2 MB   " + (growth < kGoalGrowthKb ? "met" : "NOT met"));
    const int64_t checkGrowth = large.checkMaxRssKb - small.checkMaxRssKb;
    Line("growth, pelmark-check -j", Kilobytes(checkGrowth) + "   goal: growth < 4 MB   " +
                                         (checkGrowth < 2 * kGoalGrowthKb ? "met" : "NOT met"));
    // Only the children's checks decide the result; the growth goals are printed but do not change
    // it.
    const bool ok = small.ok && large.ok;
    Line("checks", ok ? "every child saw every table" : "FAILED (see stderr)");
    return ok;
}

int ScanChildMain(const std::string& root)
{
    // VmRSS is read before the clock starts and VmHWM after the scan, so the printed high-water
    // mark covers start-up and scan together.
    const int64_t startKb = ProcStatusKb("VmRSS");
    const Stopwatch clock;
    const ScanResult r = RunScan(root);
    const auto micros = static_cast<long long>(clock.seconds() * 1e6);
    const int64_t hwmKb = ProcStatusKb("VmHWM");
    // The names printed here are the keys MeasureSize looks up in the parent.
    std::printf("checked %lld\nquestions %lld\nvmhwm_kb %lld\nstart_rss_kb %lld\nscan_us %lld\n",
                static_cast<long long>(r.checked), static_cast<long long>(r.questions),
                static_cast<long long>(hwmKb), static_cast<long long>(startKb), micros);
    return 0;
}

}  // namespace bench
