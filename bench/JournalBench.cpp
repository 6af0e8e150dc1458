// pelmark_journal_bench: the journal window over a large REPORT.TXT (by
// default 100,000 lines, each naming a backup that is there): the journal
// read and the window shown, then closed with nothing changed, and closed
// after one line left the list (the report rewritten). Goal: each well
// under a second on a local disk.

#include "platform/WriteLease.h"
#include "Measure.h"
#include "Report.h"
#include "TreeRemoval.h"
#include "Unit2.h"

#include "repair/journal/ReportFile.h"
#include "QuietBoxes.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Folders of backups, and a report naming every one.
std::string MakeJournal(const std::string& root, int lines)
{
    constexpr int kPerFolder = 1000;
    std::string report;
    for (int i = 0; i < lines; ++i) {
        const std::string folder = root + "/f" + std::to_string(i / kPerFolder);
        if (i % kPerFolder == 0)
            ::mkdir(folder.c_str(), 0755);
        const std::string backup = folder + "/T" + std::to_string(i) + ".$$$";
        std::ofstream(backup) << "backup";
        report += backup + "\r\n";
    }
    std::ofstream(root + "/REPORT.TXT", std::ios::binary) << report;
    return root + "/";
}

struct Opened {
    double openSeconds = 0;
    double closeSeconds = 0;
    int rows = 0;
};

// Reads the journal as the main window does, shows the window, then closes
// it, after `beforeClose`.
template <class Act>
Opened OpenAndClose(const std::string& reports, Act beforeClose)
{
    Opened o;
    bench::Stopwatch open;
    const pelmark::Journal journal = pelmark::ReadReportFile(reports + pelmark::kReportFileName);
    pelmark::PosixHostFiles host;
    TForm2 form(journal, reports, host);
    form.show();
    QCoreApplication::processEvents();
    o.openSeconds = open.seconds();
    o.rows = form.ListBox1->count();
    beforeClose(form);
    bench::Stopwatch close;
    form.close();
    QCoreApplication::processEvents();
    o.closeSeconds = close.seconds();
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    pelmark::SetLeaseBreakSignalAside();  // as the programs: a lease's break must not end us
    int lines = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            lines = std::atoi(argv[++i]);
        } else {
            std::printf("Usage: %s [--lines N]\n\nTimes the journal window over a REPORT.TXT of N lines "
                        "(default 100000):\nopening, closing unchanged, and closing after one line left "
                        "the list.\n",
                        argv[0]);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::QuietBoxes boxes;
    pelmark::SetMessages(&boxes);

    char pattern[] = "/tmp/pelmark-journal-bench-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    bench::Progress("making " + bench::Count(lines) + " backups and their report");
    const std::string reports = MakeJournal(root, lines);
    bench::ProgressDone();

    const Opened unchanged = OpenAndClose(reports, [](TForm2&) {});
    // A line whose backup is gone: restoring it takes it off the list.
    ::unlink((root + "/f0/T0.$$$").c_str());
    const Opened changed = OpenAndClose(reports, [](TForm2& form) {
        form.ListBox1->setCurrentRow(0);
        form.Button1->click();
    });

    bench::Heading("Journal window, " + bench::Count(lines) + " lines");
    bench::Line("rows shown", bench::Count(unchanged.rows));
    bench::Line("open", bench::Seconds(unchanged.openSeconds));
    bench::Line("close, nothing changed", bench::Seconds(unchanged.closeSeconds));
    bench::Line("open again", bench::Seconds(changed.openSeconds));
    bench::Line("close, one line gone (rewrite)", bench::Seconds(changed.closeSeconds));
    const double worst = std::max({unchanged.openSeconds + unchanged.closeSeconds,
                                   changed.openSeconds + changed.closeSeconds});
    bench::Line("open and close, the slower", bench::Seconds(worst) + (worst < 1.0 ? "  (goal: under 1 s)" : "  (goal missed: 1 s)"));
    pelmark::SetMessages(nullptr);
    bench::RemoveTree(root);
    return 0;
}
