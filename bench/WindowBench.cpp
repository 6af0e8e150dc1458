// pelmark_window_bench: the real main window scanning a synthetic tree (a
// path scan, no damaged tables), timed against the plain walker in the same
// run, and the longest gap between two times the window processed its
// pending events; with --share, on a simulated network share against
// pelmark-check -j 1; with --memory, its peak memory with and without the
// look-ahead. See --help.

#include "platform/WriteLease.h"
#include "CheckToolRun.h"
#include "ColdRun.h"
#include "Measure.h"
#include "PlainWalker.h"
#include "Report.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"
#include "Unit1.h"

#include "QuietBoxes.h"
#include "ui/MessageBoxes.h"

#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// seconds is one ScanChosenPath call; longestGapMs is the largest time between two successive
// event processings, counted from the start of the scan.
struct WindowRun {
    double seconds = 0;
    double longestGapMs = 0;
    int64_t eventPoints = 0;
    int64_t processings = 0;
    int64_t checked = 0;
};

// Both observers capture run and last by reference, which is why they are cleared before
// returning: otherwise the form would keep references to locals that are gone.
WindowRun RunWindow(TForm1& form, const std::string& root)
{
    using Clock = std::chrono::steady_clock;
    WindowRun run;
    Clock::time_point last = Clock::now();
    form.setEventPointObserver([&] { ++run.eventPoints; });
    form.setProcessingObserver([&] {
        const Clock::time_point now = Clock::now();
        // Processings at 3 ms and 21 ms after the start give a gap of 18 ms; the time from the
        // last processing to the end of the scan is not counted.
        const double gap = std::chrono::duration<double, std::milli>(now - last).count();
        if (gap > run.longestGapMs)
            run.longestGapMs = gap;
        last = now;
        ++run.processings;
    });
    form.state().FScanPath = root;
    const bench::Stopwatch clock;
    // Reset just before the scan so that the first gap is measured from its start, not from when
    // the observers were set.
    last = Clock::now();
    form.ScanChosenPath();
    run.seconds = clock.seconds();
    run.checked = form.state().FCheckedCount;
    form.setEventPointObserver(nullptr);
    form.setProcessingObserver(nullptr);
    return run;
}

// The child's side of --share and --memory: one path scan of `root` by a
// fresh window, with `workers` looking ahead (0: none); prints
// "seconds maxrss_kb looked_ahead".
int WindowChild(int argc, char** argv, const std::string& root, int workers)
{
    // The child has no window to show, so it uses the offscreen platform unless one is already
    // chosen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    bench::QuietBoxes boxes;
    pelmark::SetMessages(&boxes);
    const pelmark::ProcMountSource mounts;
    char* noArguments[] = {argv[0], nullptr};
    // The form gets only the program name, so no command-line argument reaches it.
    TForm1 form(1, noArguments, mounts);
    form.setLookAheadWorkers(workers);
    const WindowRun run = RunWindow(form, root);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux and is the peak of the whole child process, Qt and the
    // form included.
    std::printf("%.6f %ld %d\n", run.seconds, usage.ru_maxrss, form.lastWalkLookedAhead() ? 1 : 0);
    pelmark::SetMessages(nullptr);
    return 0;
}

struct ChildRun {
    double seconds = 0;
    long maxRssKb = 0;
    bool lookedAhead = false;
};

// Runs WindowChild in a process of its own, with `environment` ("NAME=value
// ..." words, already safe for the shell) before it.
ChildRun RunChild(const std::string& root, int workers, const std::string& environment)
{
    // The child is this same program run with --child; root is put in single quotes for the shell.
    const std::string command =
        environment + " '" + bench::SelfPath() + "' --child '" + root + "' " + std::to_string(workers);
    ChildRun run;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        int looked = 0;
        // If fewer than three numbers come back, seconds is set to -1 to mark the run as failed;
        // if popen fails, the all-zero run is returned.
        if (std::fscanf(out, "%lf %ld %d", &run.seconds, &run.maxRssKb, &looked) != 3)
            run.seconds = -1;
        run.lookedAhead = looked != 0;
        ::pclose(out);
    }
    return run;
}

// The window on a share where every open, read and close waits 2 ms, as
// over an office VPN, against pelmark-check -j 1 (which takes one look at a
// time) on the same tree and share.
int RunShare(const std::string& root, int runs)
{
    const std::string shim = PELMARK_SLOW_SHARE_SHIM;
    // For the shell that runs the child; the same three settings are given again below as separate
    // NAME=value words for RunCheckToolQuietly.
    const std::string environment = "LD_PRELOAD='" + shim + "' PELMARK_SLOW_ROOT='" + root + "' PELMARK_SLOW_US=2000";
    const std::vector<std::string> checkEnvironment = {"LD_PRELOAD=" + shim, "PELMARK_SLOW_ROOT=" + root,
                                                       "PELMARK_SLOW_US=2000"};
    std::vector<double> window, alone, check;
    bool lookedAhead = true;
    // In each round: the window with look-ahead, the window without it, then pelmark-check -j 1,
    // each in a fresh process.
    for (int i = 0; i < runs; ++i) {
        bench::Progress("share run " + std::to_string(i + 1) + " of " + std::to_string(runs));
        const ChildRun ahead = RunChild(root, pelmark::DefaultLookWorkers(), environment);
        // Stays true only if every look-ahead run reported that it looked ahead.
        lookedAhead = lookedAhead && ahead.lookedAhead;
        window.push_back(ahead.seconds);
        alone.push_back(RunChild(root, 0, environment).seconds);
        const bench::Stopwatch clock;
        bench::RunCheckToolQuietly(PELMARK_CHECK_EXE, {"-j", "1"}, root, checkEnvironment);
        check.push_back(clock.seconds());
    }
    bench::ProgressDone();
    // A tool median of 10 s against a window median of 1.8 s gives 5.56, which meets the goal of
    // 5.
    const double ratio = bench::Median(check) / bench::Median(window);
    bench::Heading("main window on a network share (2 ms a call)");
    bench::Line("shim", shim + ": +2 ms on openat, pread, close on the tree");
    bench::Line("window median", bench::Seconds(bench::Median(window)) +
                                     (lookedAhead ? "   (looked ahead)" : "   (did NOT look ahead)"));
    bench::Line("window, no look-ahead", bench::Seconds(bench::Median(alone)));
    bench::Line("pelmark-check -j 1", bench::Seconds(bench::Median(check)));
    bench::Line("share gain check-j1/window",
                bench::Fixed(ratio, 2) + "   goal: ratio >= 5   " + (ratio >= 5 ? "met" : "NOT met"));
    // The status depends only on whether the look-ahead ran, not on whether the ratio goal was
    // met.
    return lookedAhead ? 0 : 1;
}

// The window's peak memory over the tree with its look-ahead and without
// (the window as it was): from a cold cache, where the workers do start,
// when the caches can be dropped, and warm.
int RunMemory(const std::string& root)
{
    bench::Heading("main window peak memory");
    // The cold pass comes first; when the caches cannot be dropped it is skipped and only the warm
    // figures are printed.
    for (const bool cold : {true, false}) {
        if (cold && !bench::DropCaches()) {
            bench::Line("cold", "skipped: the caches cannot be dropped here; run as root");
            continue;
        }
        const ChildRun alone = RunChild(root, 0, "");
        // The caches are dropped again so that the look-ahead child also starts cold, as the first
        // child did.
        if (cold)
            bench::DropCaches();
        const ChildRun ahead = RunChild(root, pelmark::DefaultLookWorkers(), "");
        // A peak of 52000 kB with look-ahead against 49000 kB without gives a growth of 3000 kB,
        // under the 4096 kB goal.
        const long growth = ahead.maxRssKb - alone.maxRssKb;
        const std::string label = cold ? "cold" : "warm";
        bench::Line(label + ", no look-ahead", std::to_string(alone.maxRssKb) + " kB peak, " +
                                                   bench::Seconds(alone.seconds));
        bench::Line(label + ", look-ahead", std::to_string(ahead.maxRssKb) + " kB peak, " +
                                                bench::Seconds(ahead.seconds) +
                                                (ahead.lookedAhead ? " (looked ahead)" : " (walked alone)"));
        bench::Line(label + ", growth", std::to_string(growth) + " kB   goal: < 4096 kB   " +
                                            (growth < 4096 ? "met" : "NOT met"));
    }
    return 0;
}

void PrintHelp(const char* program)
{
    std::printf(
        "Usage: %s [OPTIONS]\n"
        "\n"
        "Times the real main window's path scan of a synthetic tree against a plain\n"
        "readdir walker in the same run (warm cache, medians), and the longest gap\n"
        "between two times the window processed its pending events.\n"
        "\n"
        "  --files N       files in the tree (default 100000)\n"
        "  --folders N     folders in the tree (default 2000)\n"
        "  --runs N        timed runs of each (default 7)\n"
        "  --existing DIR  scan this tree as it is; nothing is built or removed\n"
        "  --share         instead: the window on a simulated network share (2 ms a\n"
        "                  call; 10000 files unless --files says) against\n"
        "                  pelmark-check -j 1 on the same tree, 3 runs unless --runs says\n"
        "  --memory        instead: the window's peak memory with and without its\n"
        "                  look-ahead (cold when run as root, and warm)\n"
        "  --help          this text\n"
        "\n"
        "Without a display it runs on Qt's offscreen platform; under X it opens a\n"
        "real window.\n",
        program);
}

}  // namespace

int main(int argc, char** argv)
{
    pelmark::SetLeaseBreakSignalAside();  // as the programs: a lease's break must not end us
    bool share = false, memory = false;
    // rest keeps argv[0] and every argument except --share and --memory; Qt and the option loop
    // below see only those.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp(argv[0]);
            return 0;
        }
        // Checked before any QApplication exists here, since WindowChild builds its own; the child
        // gets the full argv.
        if (std::strcmp(argv[i], "--child") == 0 && i + 2 < argc)
            return WindowChild(argc, argv, argv[i + 1], std::atoi(argv[i + 2]));
        if (std::strcmp(argv[i], "--share") == 0)
            share = true;
        else if (std::strcmp(argv[i], "--memory") == 0)
            memory = true;
        else
            rest.push_back(argv[i]);
    }
    // rest outlives app, and the trailing null ends argv the way C arguments are ended.
    argc = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    argv = rest.data();
    // With DISPLAY set and no platform chosen, Qt's default platform opens a real window.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // --share starts from a smaller tree of 10000 files in 200 folders; --files and --folders
    // given below still override it.
    bench::TreeShape shape;
    if (share) {
        shape.files = 10000;
        shape.folders = 200;
    }
    std::string existing;
    int runs = share ? 3 : 7;
    // Options are read in name and value pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--files")
            shape.files = std::atoll(value.c_str());
        else if (option == "--folders")
            shape.folders = std::atoll(value.c_str());
        else if (option == "--runs")
            runs = std::atoi(value.c_str());
        else if (option == "--existing")
            existing = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    // The builder's counts are not kept; the window is checked against the plain walker's counts
    // instead.
    std::string root = existing;
    if (root.empty()) {
        root = bench::MakeTempRoot("window");
        bench::Progress("building the tree");
        bench::BuildTree(root, shape);
        bench::ProgressDone();
    }

    // Both modes run the window in child processes, so this process makes no window.
    if (share || memory) {
        const int status = share ? RunShare(root, runs) : RunMemory(root);
        if (existing.empty())
            bench::RemoveTree(root, false);
        return status;
    }

    bench::QuietBoxes boxes;
    pelmark::SetMessages(&boxes);
    const pelmark::ProcMountSource mounts;
    char* noArguments[] = {argv[0], nullptr};
    TForm1 form(1, noArguments, mounts);
    form.show();
    // Lets the window appear before the untimed warm-up.
    QCoreApplication::processEvents();

    // Untimed first runs bring the tree into the cache.
    const bench::PlainWalk plain = bench::WalkPlain(root);
    RunWindow(form, root);

    std::vector<double> windowTimes, aloneTimes, plainTimes;
    double longestGap = 0;
    int64_t points = 0, processings = 0, checked = 0;
    // In each round: the window without look-ahead, with look-ahead, then the plain walker.
    // longestGap is the maximum over the look-ahead runs only; points, processings and checked
    // keep the last round's values.
    for (int i = 0; i < runs; ++i) {
        bench::Progress("timed run " + std::to_string(i + 1) + " of " + std::to_string(runs));
        form.setLookAheadWorkers(0);
        aloneTimes.push_back(RunWindow(form, root).seconds);
        form.setLookAheadWorkers(pelmark::DefaultLookWorkers());
        const WindowRun w = RunWindow(form, root);
        windowTimes.push_back(w.seconds);
        longestGap = std::max(longestGap, w.longestGapMs);
        points = w.eventPoints;
        processings = w.processings;
        checked = w.checked;
        const bench::Stopwatch clock;
        bench::WalkPlain(root);
        plainTimes.push_back(clock.seconds());
    }
    bench::ProgressDone();
    pelmark::SetMessages(nullptr);
    form.hide();

    // A window median of 1.4 s against a plain median of 1.0 s gives 1.40, which meets the 1.5
    // goal.
    const double ratio = bench::Median(windowTimes) / bench::Median(plainTimes);
    bench::Heading("main window path scan (warm cache)");
    bench::Line("tree", root);
    bench::Line("files", bench::Count(plain.files) + " in " + bench::Count(plain.folders) + " folders");
    bench::Line("tables", bench::Count(plain.tables) + ", checked by the window: " + bench::Count(checked));
    bench::Line("event points", bench::Count(points) + " per run, events processed at " +
                                    bench::Count(processings) + " of them");
    bench::Line("window median", bench::Seconds(bench::Median(windowTimes)));
    bench::Line("window, no look-ahead", bench::Seconds(bench::Median(aloneTimes)));
    bench::Line("plain walker median", bench::Seconds(bench::Median(plainTimes)));
    bench::Line("ratio look-ahead/none", bench::Fixed(bench::Median(windowTimes) / bench::Median(aloneTimes), 2));
    bench::Line("ratio window/plain",
                bench::Fixed(ratio, 2) + "   goal: ratio <= 1.5   " + (ratio <= 1.5 ? "met" : "NOT met"));
    bench::Line("longest gap", bench::Fixed(longestGap, 2) + " ms   goal: <= 20 ms   " +
                                   (longestGap <= 20 ? "met" : "NOT met"));
    if (existing.empty())
        bench::RemoveTree(root, false);
    // The exit status depends only on the window having checked every table the plain walker
    // found; the timing goals do not affect it.
    return checked == plain.tables ? 0 : 1;
}
