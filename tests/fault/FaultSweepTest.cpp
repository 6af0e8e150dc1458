// Every system call of one repair, and of one restore, made to fail in turn
// (EIO, ENOSPC) or to kill the process, through the call table: nothing may
// be lost or left in between, and success may be reported only for what
// was done.

#include "platform/FileClaim.h"
#include "repair/format/NameMatch.h"
#include "repair/walk/TableScanner.h"

#include "support/ChildProcess.h"
#include "support/FakeScanView.h"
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

std::string ReportText(const std::string& reports)
{
    const std::string path = reports + "/REPORT.TXT";
    return test::PathExists(path) ? test::ReadFile(path) : std::string();
}

// The report names the backup (as REPORT.TXT holds it, CR LF ended).
bool ReportNames(const std::string& reports, const std::string& backup)
{
    return ReportText(reports).find(backup + "\r\n") != std::string::npos;
}

// The lines a run added to a report that held `before`.
std::vector<std::string> AddedLines(const std::string& before, const std::string& after)
{
    if (after.compare(0, before.size(), before) != 0)
        return {"(the report's earlier lines changed)"};
    std::vector<std::string> added;
    std::istringstream rest(after.substr(before.size()));
    for (std::string line; std::getline(rest, line);)
        added.push_back(line.substr(0, line.find('\r')));
    return added;
}

// One repair swept: a table's first repair, its second (a backup of an
// earlier repair, named in the report, already beside it), and a memo
// file's repair (a healthy table beside it).
struct RepairCase {
    const char* name;
    const char* file;    // what the repair rewrites
    const char* backup;  // its backup's name
    std::string original, repaired;
    // The bytes the repair writes last (a table's count): a kill before
    // them leaves every other byte the original's or the repaired one's,
    // and these the original's.
    size_t lastWrittenAt, lastWrittenLength;
    const char* told;    // what the window says of the repair
    bool earlierBackup = false;

    // Written in part, as a kill between the repair's writes leaves it.
    bool halfway(const std::string& now) const
    {
        if (now.size() != original.size())
            return false;
        for (size_t i = 0; i < now.size(); ++i) {
            const bool last = i >= lastWrittenAt && i < lastWrittenAt + lastWrittenLength;
            if (now[i] != original[i] && (last || now[i] != repaired[i]))
                return false;
        }
        return true;
    }
};

RepairCase TableCase(const char* name, bool earlier)
{
    return {name, "T.DBF", "T.$$$", test::DamagedTable(), test::RepairedTable(), 4, 4, "База данных исправлена!",
            earlier};
}

RepairCase MemoCase()
{
    return {"MemoRepair", "T.DBT", "T.DBT.$$$", test::DBaseMemoFile(2), test::DBaseMemoFile(6), 0, 4,
            "Мемо-файл исправлен!", false};
}

// A Visual FoxPro table whose count is behind its records, with two
// autoincrement counters behind them too: four ranges are written.
RepairCase AutoIncrementCase()
{
    test::VfpSpec spec;
    spec.counters = {{"ID", 101, 1}, {"NUM", 50, 1}};
    spec.records = {{101, 60}, {102, 61}, {103, 62}, {104, 63}, {105, 64}};
    spec.headerCount = 3;
    test::VfpSpec repaired = spec;
    repaired.headerCount = 5;
    repaired.counters = {{"ID", 106, 1}, {"NUM", 65, 1}};
    return {"AutoIncrement", "T.DBF", "T.$$$", test::VfpTableBytes(spec), test::VfpTableBytes(repaired), 4, 4,
            "База данных исправлена!", false};
}

void PrintTo(const RepairCase& c, std::ostream* os)
{
    *os << c.name;
}

class RepairSweep : public ::testing::TestWithParam<RepairCase> {
protected:
    const std::string earlier = "the first repair's backup";

    void prepare(const test::TempDir& dir, const test::TempDir& reports) const
    {
        const RepairCase& c = GetParam();
        if (std::string(c.file) != "T.DBF") {
            test::TableSpec healthy;
            healthy.version = 0x83;
            healthy.headerCount = healthy.records = 10;
            test::WriteFile(dir / "T.DBF", test::TableBytes(healthy));
        }
        test::WriteFile(dir / c.file, c.original);
        if (c.earlierBackup) {
            test::WriteFile(dir / c.backup, earlier);
            test::WriteFile(reports / "REPORT.TXT", dir / c.backup + "\r\n");
        }
    }
};

TEST_P(RepairSweep, EveryCallOfARepair)
{
    const RepairCase& c = GetParam();
    long calls = 0;
    {
        test::TempDir dir, reports;
        prepare(dir, reports);
        DriverOptions options;
        options.reports = reports.path();
        const DriverRun clean = RunDriver("repair", dir / "T.DBF", 0, "eio", options);
        calls = clean.calls;
        ASSERT_TRUE(clean.showed(c.told));
        ASSERT_EQ(test::ReadFile(dir / c.file), c.repaired);
        ASSERT_TRUE(ReportNames(reports.path(), dir / c.backup));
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
            const std::string reportBefore = ReportText(reports.path());
            const DriverRun run = RunDriver("repair", dir / "T.DBF", n, mode, options);
            ++runs;
            const std::string where = std::string(mode) + " at call " + std::to_string(n) + ": ";
            const std::string now = test::ReadFile(dir / c.file);
            const bool repaired = now == c.repaired;
            const bool changed = now != c.original;
            const bool backedUp = test::PathExists(dir / c.backup);
            const std::string backup = backedUp ? test::ReadFile(dir / c.backup) : "";
            const bool named = ReportNames(reports.path(), dir / c.backup);
            if (changed && !repaired && !c.halfway(now))
                violations.push_back(where + "file is neither the original nor the repaired one");
            if (changed && backup != c.original)
                violations.push_back(where + "file changed without a true backup");
            if (changed && !named)
                violations.push_back(where + "file changed but the report does not name its backup");
            // Every line this repair added names a whole backup of this file.
            for (const std::string& line : AddedLines(reportBefore, ReportText(reports.path())))
                if (line != dir / c.backup || backup != c.original)
                    violations.push_back(where + "the report gained a line for no whole backup: " + line);
            // The journal names the backup from the start of a second repair:
            // a whole backup, the old one or the new, stands there throughout.
            if (c.earlierBackup && backup != earlier && backup != c.original)
                violations.push_back(where + "the backup the journal names is missing or cut off");
            const bool claimed = run.showed(c.told) || run.restored > 0 || !run.journal.empty();
            if (claimed && !repaired)
                violations.push_back(where + "success reported for a file that was not repaired");
            if (!run.killed && run.reportedError()) {
                // A backup once in place stays: it is whole.
                std::set<std::string> allowed = {"T.DBF", c.file};
                if (backup == c.original || c.earlierBackup)
                    allowed.insert(c.backup);
                if (test::NamesIn(dir.path()) != allowed)
                    violations.push_back(where + "files left behind after an error");
            }
            if (!run.killed && !run.reportedError() && !repaired)
                violations.push_back(where + "neither repaired nor reported");
        }
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
    RecordProperty("calls_per_repair", static_cast<int>(calls));
    RecordProperty("runs", runs);
    std::cout << c.name << ": " << calls << " calls, " << runs << " runs, " << violations.size()
              << " violations\n";
}

INSTANTIATE_TEST_SUITE_P(FaultSweep, RepairSweep,
                         ::testing::Values(TableCase("FirstRepair", false), TableCase("SecondRepair", true),
                                           MemoCase(), AutoIncrementCase()),
                         [](const ::testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

// A fragment's cut and the count's repair after it, swept: every state the
// table passes through is one of the few a cut and a count write leave in
// turn, a changed table always has its whole backup named, and no line
// names anything else.
TEST(CutSweep, EveryCallOfACutAndItsCount)
{
    const std::vector<test::Field> fields = {{'C', 6}, {'N', 4}};
    std::vector<std::string> records;
    for (int i = 0; i < 10; ++i)
        records.push_back(" N" + std::to_string(i) + std::string(4, ' ') + "   " + std::to_string(i));
    const std::string whole = test::TypedTableBytes(0x03, fields, records, 12, false);
    const std::string original = whole + " N10  \x1A";
    const std::string marked = whole + "\x1A" + std::string(" N10  \x1A").substr(1);
    const std::string cut = whole + "\x1A";
    const std::string repaired = test::TypedTableBytes(0x03, fields, records, 10, true);
    const std::set<std::string> states = {original, marked, cut, repaired};

    long calls = 0;
    {
        test::TempDir dir, reports;
        test::WriteFile(dir / "T.DBF", original);
        DriverOptions options;
        options.reports = reports.path();
        const DriverRun clean = RunDriver("cut", dir / "T.DBF", 0, "eio", options);
        calls = clean.calls;
        ASSERT_EQ(test::ReadFile(dir / "T.DBF"), repaired) << clean.error;
        ASSERT_TRUE(ReportNames(reports.path(), dir / "T.$$$"));
    }
    ASSERT_GT(calls, 20);
    std::vector<std::string> violations;
    for (const char* mode : kModes) {
        for (long n = 1; n <= calls; ++n) {
            test::TempDir dir, reports;
            test::WriteFile(dir / "T.DBF", original);
            DriverOptions options;
            options.reports = reports.path();
            const DriverRun run = RunDriver("cut", dir / "T.DBF", n, mode, options);
            const std::string where = std::string(mode) + " at call " + std::to_string(n) + ": ";
            const std::string now = test::ReadFile(dir / "T.DBF");
            const std::string backup = test::PathExists(dir / "T.$$$") ? test::ReadFile(dir / "T.$$$") : "";
            if (states.count(now) == 0)
                violations.push_back(where + "the table is in no state a cut and a count leave");
            if (now != original && (backup != original || !ReportNames(reports.path(), dir / "T.$$$")))
                violations.push_back(where + "the table changed without a whole backup named");
            for (const std::string& line : AddedLines("", ReportText(reports.path())))
                if (line != dir / "T.$$$" || backup != original)
                    violations.push_back(where + "the report gained a line for no whole backup: " + line);
            // A lease that cannot be asked (its calls failing) is no lease:
            // the cut is refused, and said so.
            const bool refused = run.showed("Обрывок записи можно отрезать только там, где видно, что файл не "
                                            "открыт другими программами. База данных не изменена.");
            if (!run.killed && !run.reportedError() && !refused && now != repaired)
                violations.push_back(where + "neither repaired nor reported");
        }
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
    std::cout << "Cut: " << calls << " calls, " << violations.size() << " violations\n";
}

// The claims in a folder are all named by a walk of it.
bool ClaimsNamedByAWalk(const std::string& folder)
{
    std::set<std::string> claims;
    for (const std::string& name : test::NamesIn(folder))
        if (IsClaimName(name))
            claims.insert(folder + "/" + name);
    if (claims.empty())
        return true;
    PosixHostFiles host;
    test::FakeScanView view;
    ScanState state;
    Journal journal;
    LookPolicy policy = test::ReportPolicy();
    policy.staleAge = std::chrono::seconds(0);
    TableScanner(state, journal, view, view, host, policy).ScanFolder(folder, kTablePattern);
    std::set<std::string> named;
    for (const auto& [path, removed] : view.staleCopies)
        named.insert(path);
    return named == claims;
}

// A restore swept, of a table and of a memo file: the file is as it was or
// the backup's bytes, and the backup goes only once the file equals it.
class RestoreSweep : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RestoreSweep, EveryCallOfARestore)
{
    const auto [file, backupName] = GetParam();
    const std::string fileBytes = "repaired bytes", backupBytes = "backup bytes";
    long calls = 0;
    {
        test::TempDir dir;
        test::WriteFile(dir / file, fileBytes);
        test::WriteFile(dir / backupName, backupBytes);
        const DriverRun clean = RunDriver("restore", dir / backupName, 0, "eio");
        calls = clean.calls;
        ASSERT_EQ(clean.outcome, "restored");
        ASSERT_EQ(test::NamesIn(dir.path()), std::set<std::string>{file});
    }
    ASSERT_GT(calls, 5);

    int runs = 0;
    std::vector<std::string> violations;
    for (const char* mode : kModes) {
        for (long n = 1; n <= calls; ++n) {
            test::TempDir dir;
            test::WriteFile(dir / file, fileBytes);
            test::WriteFile(dir / backupName, backupBytes);
            const DriverRun run = RunDriver("restore", dir / backupName, n, mode);
            ++runs;
            const std::string where = std::string(mode) + " at call " + std::to_string(n) + ": ";
            const std::string now = test::ReadFile(dir / file);
            if (now != fileBytes && now != backupBytes)
                violations.push_back(where + "file is neither as it was nor the backup");
            if (!test::PathExists(dir / backupName) && now != backupBytes)
                violations.push_back(where + "backup deleted before the file equals it");
            if (run.outcome == "restored" && now != backupBytes)
                violations.push_back(where + "success reported for a file that was not restored");
            if (!run.killed && run.outcome != "restored" &&
                test::NamesIn(dir.path()) != std::set<std::string>{file, backupName})
                violations.push_back(where + "files left behind after an error");
            // A kill between the claim and its removal leaves the backup
            // under the claim: every run names it.
            if (run.killed && !ClaimsNamedByAWalk(dir.path()))
                violations.push_back(where + "a claim is left that no run names");
        }
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
    RecordProperty("calls_per_restore", static_cast<int>(calls));
    std::cout << file << " restore: " << calls << " calls, " << runs << " runs, " << violations.size()
              << " violations\n";
}

INSTANTIATE_TEST_SUITE_P(FaultSweep, RestoreSweep,
                         ::testing::Values(std::pair{"T.DBF", "T.$$$"}, std::pair{"T.FPT", "T.FPT.$$$"}),
                         [](const auto& info) { return std::string(info.param.first[2] == 'D' ? "Table" : "Memo"); });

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
    // Root lists any folder: the walk runs as nobody then. Any other user
    // is shut out of a folder of mode 0 already.
    options.asNobody = ::geteuid() == 0;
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
