// Every system call of one repair, and of one restore, made to fail in turn
// (EIO, ENOSPC) or to kill the process, through the call table: nothing may
// be lost or left in between, and success may be reported only for what
// was done.

#include "support/ChildProcess.h"
#include "support/ReachableCopy.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace pelmark {
namespace {

struct DriverRun {
    bool killed = false;
    long calls = 0;
    std::vector<std::string> shown, journal;
    int restored = 0, checked = 0;
    std::string outcome, error;

    bool showed(const std::string& text) const
    {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
    bool reportedError() const
    {
        return !error.empty() || std::any_of(shown.begin(), shown.end(),
                                             [](const std::string& s) { return s.rfind("Ошибка", 0) == 0; });
    }
};

struct DriverOptions {
    long readdirFailsAt = 0;
    bool asNobody = false;
    std::string result;  // where the driver writes; beside the target unless given
    std::string reports;  // the folder of REPORT.TXT
};

DriverRun RunDriver(const std::string& verb, const std::string& target, long at, const char* mode,
                    const DriverOptions& options = {})
{
    const std::string result = options.result.empty() ? target + ".result" : options.result;
    // Another user reaches the program through a copy in a folder open to
    // all: the build folder may sit in a private home folder.
    const std::string driver = options.asNobody ? test::ReachableCopy(PELMARK_FAULT_DRIVER) : PELMARK_FAULT_DRIVER;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (options.asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        ::setenv("PELMARK_FAULT_AT", std::to_string(at).c_str(), 1);
        ::setenv("PELMARK_FAULT_MODE", mode, 1);
        ::setenv("PELMARK_FAULT_READDIR", std::to_string(options.readdirFailsAt).c_str(), 1);
        ::setenv("PELMARK_REPORT_DIR", options.reports.c_str(), 1);
        ::execl(driver.c_str(), driver.c_str(), verb.c_str(), target.c_str(), result.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int status = test::WaitForChild(pid);
    DriverRun run;
    run.killed = status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    std::ifstream in(result);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "calls")
            run.calls = std::stol(value);
        else if (key == "shown")
            run.shown.push_back(value);
        else if (key == "journal")
            run.journal.push_back(value);
        else if (key == "restored")
            run.restored = std::stoi(value);
        else if (key == "outcome")
            run.outcome = value;
        else if (key == "error")
            run.error = value;
        else if (key == "checked")
            run.checked = std::stoi(value);
    }
    in.close();
    ::unlink(result.c_str());
    return run;
}

const char* const kModes[] = {"eio", "enospc", "kill"};

// The report names the backup (as REPORT.TXT holds it, CR LF ended).
bool ReportNames(const std::string& reports, const std::string& backup)
{
    const std::string path = reports + "/REPORT.TXT";
    return test::PathExists(path) && test::ReadFile(path).find(backup + "\r\n") != std::string::npos;
}

// A repair's sweep, of a first repair or of a second one (a backup of an
// earlier repair, named in the report, already beside the table).
class RepairSweep : public ::testing::TestWithParam<bool> {
protected:
    const std::string original = test::DamagedTable();
    const std::string repaired = test::RepairedTable();
    const std::string earlier = "the first repair's backup";

    void prepare(const test::TempDir& dir, const test::TempDir& reports) const
    {
        test::WriteFile(dir / "T.DBF", original);
        if (GetParam()) {
            test::WriteFile(dir / "T.$$$", earlier);
            test::WriteFile(reports / "REPORT.TXT", dir / "T.$$$\r\n");
        }
    }
};

TEST_P(RepairSweep, EveryCallOfARepair)
{
    const bool second = GetParam();
    long calls = 0;
    {
        test::TempDir dir, reports;
        prepare(dir, reports);
        DriverOptions options;
        options.reports = reports.path();
        const DriverRun clean = RunDriver("repair", dir / "T.DBF", 0, "eio", options);
        calls = clean.calls;
        ASSERT_TRUE(clean.showed("База данных исправлена!"));
        ASSERT_EQ(test::ReadFile(dir / "T.DBF"), repaired);
        ASSERT_TRUE(ReportNames(reports.path(), dir / "T.$$$"));
    }
    ASSERT_GT(calls, 10);

    int runs = 0;
    std::vector<std::string> violations;
    for (const char* mode : kModes) {
        for (long n = 1; n <= calls; ++n) {
            test::TempDir dir, reports;
            prepare(dir, reports);
            DriverOptions options;
            options.reports = reports.path();
            const DriverRun run = RunDriver("repair", dir / "T.DBF", n, mode, options);
            ++runs;
            const std::string where = std::string(mode) + " at call " + std::to_string(n) + ": ";
            const std::string table = test::ReadFile(dir / "T.DBF");
            const bool changed = table == repaired;
            const bool backedUp = test::PathExists(dir / "T.$$$");
            const std::string backup = backedUp ? test::ReadFile(dir / "T.$$$") : "";
            if (table != original && !changed)
                violations.push_back(where + "table is neither the original nor the repaired one");
            if (changed && backup != original)
                violations.push_back(where + "table changed without a true backup");
            if (changed && !ReportNames(reports.path(), dir / "T.$$$"))
                violations.push_back(where + "table changed but the report does not name its backup");
            // The journal names T.$$$ from the start of a second repair: a
            // whole backup, the old one or the new, stands there throughout.
            if (second && backup != earlier && backup != original)
                violations.push_back(where + "the backup the journal names is missing or cut off");
            const bool claimed = run.showed("База данных исправлена!") || run.restored > 0 || !run.journal.empty();
            if (claimed && !changed)
                violations.push_back(where + "success reported for a table that was not repaired");
            if (!run.killed && run.reportedError()) {
                std::set<std::string> allowed = {"T.DBF"};
                if (changed || second)
                    allowed.insert("T.$$$");
                if (test::NamesIn(dir.path()) != allowed)
                    violations.push_back(where + "files left behind after an error");
            }
            if (!run.killed && !run.reportedError() && !changed)
                violations.push_back(where + "neither repaired nor reported");
        }
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
    RecordProperty("calls_per_repair", static_cast<int>(calls));
    RecordProperty("runs", runs);
    std::cout << (second ? "second " : "") << "repair: " << calls << " calls, " << runs << " runs, "
              << violations.size() << " violations\n";
}

INSTANTIATE_TEST_SUITE_P(FaultSweep, RepairSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SecondRepair" : "FirstRepair";
                         });

TEST(FaultSweep, EveryCallOfARestore)
{
    const std::string tableBytes = "repaired table", backupBytes = "backup bytes";
    long calls = 0;
    {
        test::TempDir dir;
        test::WriteFile(dir / "T.DBF", tableBytes);
        test::WriteFile(dir / "T.$$$", backupBytes);
        const DriverRun clean = RunDriver("restore", dir / "T.$$$", 0, "eio");
        calls = clean.calls;
        ASSERT_EQ(clean.outcome, "restored");
        ASSERT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"T.DBF"});
    }
    ASSERT_GT(calls, 5);

    int runs = 0;
    std::vector<std::string> violations;
    for (const char* mode : kModes) {
        for (long n = 1; n <= calls; ++n) {
            test::TempDir dir;
            test::WriteFile(dir / "T.DBF", tableBytes);
            test::WriteFile(dir / "T.$$$", backupBytes);
            const DriverRun run = RunDriver("restore", dir / "T.$$$", n, mode);
            ++runs;
            const std::string where = std::string(mode) + " at call " + std::to_string(n) + ": ";
            const std::string table = test::ReadFile(dir / "T.DBF");
            if (table != tableBytes && table != backupBytes)
                violations.push_back(where + "table is neither as it was nor the backup");
            if (!test::PathExists(dir / "T.$$$") && table != backupBytes)
                violations.push_back(where + "backup deleted before the table equals it");
            if (run.outcome == "restored" && table != backupBytes)
                violations.push_back(where + "success reported for a table that was not restored");
            if (!run.killed && run.outcome != "restored" &&
                test::NamesIn(dir.path()) != std::set<std::string>{"T.DBF", "T.$$$"})
                violations.push_back(where + "files left behind after an error");
        }
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
    RecordProperty("calls_per_restore", static_cast<int>(calls));
    std::cout << "restore: " << calls << " calls, " << runs << " runs, " << violations.size() << " violations\n";
}

TEST(WalkFaults, ReaddirFailingMidwayIsReportedNotTakenForTheEnd)
{
    test::TempDir dir;
    for (const char* name : {"A.DBF", "B.DBF", "C.DBF", "D.DBF"})
        test::WriteFile(dir / name, test::DamagedTable());
    DriverOptions options;
    options.reports = dir.path();
    options.readdirFailsAt = 2;  // the entries come, then reading on fails
    options.result = dir / "result";
    const DriverRun run = RunDriver("walk", dir.path(), 0, "eio", options);
    EXPECT_EQ(run.error, "EInOutError I/O error 1117");
    // What was seen before the failure was checked (and repaired, with its
    // backup); nothing else was touched.
    int repaired = 0;
    for (const char* name : {"A", "B", "C", "D"}) {
        const std::string table = test::ReadFile(dir / (std::string(name) + ".DBF"));
        if (table != test::DamagedTable()) {
            ++repaired;
            EXPECT_EQ(test::ReadFile(dir / (std::string(name) + ".$$$")), test::DamagedTable());
        }
    }
    EXPECT_EQ(repaired, run.checked);
    EXPECT_LT(run.checked, 4);  // the failure is not the end of the folder
}

TEST(WalkFaults, UnreadableFolderIsPassedOverQuietly)
{
    test::TempDir dir;
    test::Must(::chmod(dir.path().c_str(), 0777), "chmod");
    const std::string shut = dir.makeDir("shut");
    test::WriteFile(shut + "/HIDDEN.DBF", test::DamagedTable());
    test::WriteFile(dir / "OPEN.DBF", test::DamagedTable());
    test::Must(::chmod((dir / "OPEN.DBF").c_str(), 0666), "chmod");
    test::Must(::chmod(shut.c_str(), 0), "chmod");
    DriverOptions options;
    options.asNobody = true;
    options.result = dir / "result";
    options.reports = dir.path();
    const DriverRun run = RunDriver("walk", dir.path(), 0, "eio", options);
    test::Must(::chmod(shut.c_str(), 0755), "chmod");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.checked, 1);
    EXPECT_EQ(run.restored, 1);
    EXPECT_EQ(test::ReadFile(shut + "/HIDDEN.DBF"), test::DamagedTable());
}

}  // namespace
}  // namespace pelmark
