// pelmark_window_bench: the real main window scanning a synthetic tree (a
// path scan, no damaged tables), timed against the plain walker in the same
// run, and the longest gap between two times the window processed its
// pending events. See --help.

#include "Measure.h"
#include "PlainWalker.h"
#include "Report.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"
#include "Unit1.h"

#include "ui/MessageBoxes.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The boxes of a run answer themselves: No to questions, OK to the rest.
class QuietBoxes : public pelmark::MessageBoxes {
public:
    int messageBox(QWidget*, const std::string&, const std::string&, pelmark::MsgIcon, pelmark::MsgButtons buttons,
                   const pelmark::BoxExtras& = {}) override
    {
        return buttons == pelmark::MsgButtons::YesNo ? pelmark::IDNO : pelmark::IDOK;
    }
    void plainMessage(const std::string&, const std::vector<std::string>& = {}) override {}
    void errorBox(const std::string& text) override { std::fprintf(stderr, "error box: %s\n", text.c_str()); }
};

struct WindowRun {
    double seconds = 0;
    double longestGapMs = 0;
    int64_t eventPoints = 0;
    int64_t processings = 0;
    int64_t checked = 0;
};

WindowRun RunWindow(TForm1& form, const std::string& root)
{
    using Clock = std::chrono::steady_clock;
    WindowRun run;
    Clock::time_point last = Clock::now();
    form.setEventPointObserver([&] { ++run.eventPoints; });
    form.setProcessingObserver([&] {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last).count();
        if (gap > run.longestGapMs)
            run.longestGapMs = gap;
        last = now;
        ++run.processings;
    });
    form.state().FScanPath = root;
    const bench::Stopwatch clock;
    last = Clock::now();
    form.ScanChosenPath();
    run.seconds = clock.seconds();
    run.checked = form.state().FCheckedCount;
    form.setEventPointObserver(nullptr);
    form.setProcessingObserver(nullptr);
    return run;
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
        "  --help          this text\n"
        "\n"
        "Without a display it runs on Qt's offscreen platform; under X it opens a\n"
        "real window.\n",
        program);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp(argv[0]);
            return 0;
        }
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    bench::TreeShape shape;
    std::string existing;
    int runs = 7;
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

    std::string root = existing;
    if (root.empty()) {
        root = bench::MakeTempRoot("window");
        bench::Progress("building the tree");
        bench::BuildTree(root, shape);
        bench::ProgressDone();
    }

    QuietBoxes boxes;
    pelmark::SetMessages(&boxes);
    const pelmark::ProcMountSource mounts;
    char* noArguments[] = {argv[0], nullptr};
    TForm1 form(1, noArguments, mounts);
    form.show();
    QCoreApplication::processEvents();

    // Untimed first runs bring the tree into the cache.
    const bench::PlainWalk plain = bench::WalkPlain(root);
    RunWindow(form, root);

    std::vector<double> windowTimes, plainTimes;
    double longestGap = 0;
    int64_t points = 0, processings = 0, checked = 0;
    for (int i = 0; i < runs; ++i) {
        bench::Progress("timed run " + std::to_string(i + 1) + " of " + std::to_string(runs));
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

    const double ratio = bench::Median(windowTimes) / bench::Median(plainTimes);
    bench::Heading("main window path scan (warm cache)");
    bench::Line("tree", root);
    bench::Line("files", bench::Count(plain.files) + " in " + bench::Count(plain.folders) + " folders");
    bench::Line("tables", bench::Count(plain.tables) + ", checked by the window: " + bench::Count(checked));
    bench::Line("event points", bench::Count(points) + " per run, events processed at " +
                                    bench::Count(processings) + " of them");
    bench::Line("window median", bench::Seconds(bench::Median(windowTimes)));
    bench::Line("plain walker median", bench::Seconds(bench::Median(plainTimes)));
    bench::Line("ratio window/plain",
                bench::Fixed(ratio, 2) + "   goal: ratio <= 1.5   " + (ratio <= 1.5 ? "met" : "NOT met"));
    bench::Line("longest gap", bench::Fixed(longestGap, 2) + " ms   goal: <= 20 ms   " +
                                   (longestGap <= 20 ? "met" : "NOT met"));
    if (existing.empty())
        bench::RemoveTree(root, false);
    return checked == plain.tables ? 0 : 1;
}
