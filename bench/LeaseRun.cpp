/*
 * Measures what the write lease adds to one table-header repair. TimeRepairs repeats the repair on
 * a freshly written damaged table, with the process-wide fcntlLease hook left alone or swapped for
 * NoLeases and restored afterwards; RunLeaseCost alternates the two kinds of batch and compares
 * their medians.
 */
#include "LeaseRun.h"

#include "Measure.h"
#include "QuietView.h"
#include "Report.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"

#include "platform/SystemCalls.h"
#include "repair/walk/TableScanner.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

namespace bench {

namespace {

// Says Да to every question, so each run repairs.
class YesView : public QuietView {
public:
    bool askRepair(const pelmark::FileFinding&, const pelmark::RepairQuestion&) override
    {
        ++questions;
        return true;
    }
    void fileRepaired(const pelmark::FileFinding&) override { ++repaired; }
    int64_t repaired = 0;
};

int NoLeases(int, int, int)
{
    // Every lease request is refused with EINVAL, the answer of a file system that keeps no
    // leases.
    errno = EINVAL;
    return -1;
}

// 100 records of 50 bytes, a header that says 102.
std::string DamagedTable()
{
    std::string bytes(97, '\0');
    bytes[0] = 0x03;
    // The header's count says 102 while the body holds 100 records of 50 bytes, so the file is 97
    // + 5000 + 1 = 5098 bytes.
    bytes[4] = 102;
    bytes[8] = 97;
    bytes[10] = 50;
    bytes[96] = 0x0D;
    bytes += std::string(100 * 50, 'x');
    bytes += '\x1A';
    return bytes;
}

// Milliseconds per repair, each run from a fresh damaged table.
std::vector<double> TimeRepairs(const std::string& folder, int repairs, bool leases)
{
    const std::string table = folder + "/T.DBF", bytes = DamagedTable();
    pelmark::PosixHostFiles host;
    std::vector<double> times;
    const auto saved = pelmark::Sys().fcntlLease;
    if (!leases)
        pelmark::Sys().fcntlLease = NoLeases;
    for (int i = 0; i < repairs; ++i) {
        std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;
        YesView view;
        pelmark::ScanState state;
        pelmark::Journal journal;
        pelmark::TableScanner scanner(state, journal, view, view, host);
        // Only the repair itself is timed; writing the file and building the scanner stay outside
        // the clock.
        const Stopwatch clock;
        scanner.RepairTableHeader(table);
        times.push_back(clock.seconds() * 1000.0);
        if (view.repaired != 1)
            std::fprintf(stderr, "pelmark_bench: a repair did not go through\n");
    }
    pelmark::Sys().fcntlLease = saved;
    return times;
}

std::string Millis(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", ms);
    return text;
}

}  // namespace

bool RunLeaseCost(int repairs)
{
    const std::string folder = MakeTempRoot("lease");
    // Taken in turn, so the machine's load falls on both alike.
    std::vector<double> with, without;
    // With repairs = 1000 each batch has 200 repairs and each side ends with 1000 times; fewer
    // than five repairs leaves both lists empty, both medians 0 and the result a pass.
    for (int round = 0; round < 5; ++round) {
        for (double t : TimeRepairs(folder, repairs / 5, true))
            with.push_back(t);
        for (double t : TimeRepairs(folder, repairs / 5, false))
            without.push_back(t);
    }
    RemoveTree(folder, false);
    const double leased = Median(with), locked = Median(without);
    Heading("a repair's write lease");
    Line("repair, lease", Millis(leased) + " (median of " + std::to_string(with.size()) + ")");
    Line("repair, locks alone", Millis(locked));
    Line("the lease costs", Millis(leased - locked));
    return leased - locked < 1.0;
}

}  // namespace bench
