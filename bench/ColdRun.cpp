/*
 * Times three walks of the same tree with cold kernel caches. DropCaches syncs, then writes to the
 * kernel's drop_caches file; RunCold first probes that this is allowed, then in each round drops
 * the caches before each of the scan, the plain walker and the check tool, and prints the medians
 * and their ratios to the plain walker.
 */
#include "ColdRun.h"

#include "CheckToolRun.h"
#include "Measure.h"
#include "PlainWalker.h"
#include "Report.h"
#include "ScanRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace bench {

bool DropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "3", 1) == 1;
    const int saved = errno;
    ::close(fd);
    // close may change errno, so the failure from open or write is put back for the caller's
    // message.
    errno = saved;
    return ok;
}

bool RunCold(const std::string& root, const Options& options)
{
    Heading("timing (cold cache)");
    if (!DropCaches()) {
        Line("skipped", std::string("the caches cannot be dropped here (") + std::strerror(errno) +
                            "); run as root");
        // Both paths answer true, so a machine where caches cannot be dropped does not fail the
        // run.
        return true;
    }
    std::vector<double> scanTimes, plainTimes, checkTimes;
    const int runs = options.coldRuns;
    for (int i = 0; i < runs; ++i) {
        Progress("cold run " + std::to_string(i + 1) + " of " + std::to_string(runs));
        DropCaches();
        {
            const Stopwatch clock;
            RunScan(root);
            scanTimes.push_back(clock.seconds());
        }
        DropCaches();
        {
            const Stopwatch clock;
            WalkPlain(root);
            plainTimes.push_back(clock.seconds());
        }
        DropCaches();
        {
            const Stopwatch clock;
            RunCheckToolQuietly(options.checkExe, root);
            checkTimes.push_back(clock.seconds());
        }
    }
    ProgressDone();
    Line("runs", std::to_string(runs) + " of each, alternating, caches dropped before each");
    Line("ScanFolder median", Seconds(Median(scanTimes)));
    Line("plain walker median", Seconds(Median(plainTimes)));
    Line("pelmark-check median", Seconds(Median(checkTimes)));
    Line("cold ratio scan/plain", Fixed(Median(scanTimes) / Median(plainTimes), 2));
    Line("cold ratio check/plain", Fixed(Median(checkTimes) / Median(plainTimes), 2));
    return true;
}

}  // namespace bench
