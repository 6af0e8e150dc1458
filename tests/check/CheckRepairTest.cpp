// pelmark-check --repair: who answers, what a repair leaves on disk, and
// the report file.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"

#include "repair/journal/BackupRestore.h"
#include "repair/format/NameMatch.h"
#include "repair/walk/TableScanner.h"
#include "support/ChildProcess.h"
#include "support/FakeScanView.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace pelmark::test {
namespace {

// The window's question as the terminal shows it.
std::string QuestionOnTerminal(const std::string& path, uint32_t headerCount, int64_t actual)
{
    std::string text = DamagedTableQuestion(path, headerCount, actual);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text + " [y/N] ";
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string RepairedBytes(std::string bytes, uint32_t count)
{
    bytes = WithLittleEndian(std::move(bytes), 4, count);
    bytes[28] = 0;
    return bytes;
}

std::string BackupOf(const std::string& tablePath)
{
    return tablePath.substr(0, tablePath.rfind('.')) + ".$$$";
}

std::string Repaired(const std::string& backup)
{
    return "восстановлена, копия: " + backup;
}

class CheckRepairTest : public ::testing::Test {
protected:
    TempDir reports;
    std::string reportFile = reports / "REPORT.TXT";

    CheckCall call(std::vector<std::string> args, std::string input = "", bool assumeTerminal = false)
    {
        CheckCall c{std::move(args), std::move(input), {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}};
        if (assumeTerminal)
            c.env["PELMARK_CHECK_ASSUME_TTY"] = "1";
        return c;
    }
};

// Three tables that can be repaired, asked about in the walk's order, and
// one torn table that is never offered.
TEST_F(CheckRepairTest, EachAnswerDecidesItsTable)
{
    struct Case {
        const char* input;
        std::vector<bool> yes;  // per question, in the order asked
        size_t prompts;         // "[y/N]" shown: the questions, and each asked again
    };
    const std::vector<Case> cases = {
        {"y\n", {true, false, false}, 3},
        {"n\nда\n", {false, true, false}, 3},
        {"maybe\nY\n \tн \r\nДА", {true, false, true}, 4},
        {"", {false, false, false}, 3},
        {"x\nx\nx\nyes\n", {false, true, false}, 5},  // three times not understood: no
    };
    const std::vector<TreeTable> tables = {
        {"A.DBF", Layout(12, 10), kRepairable},
        {"B.DBF", Layout(8, 5), kRepairable},
        {"sub/C.dbf", Layout(1, 2), kRepairable},
        {"TORN.DBF", Layout(5, 4, 7), kTornCuttable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("input: ") + c.input);
        TempDir dir;
        WriteTables(dir.path(), tables);
        ::unlink(reportFile.c_str());

        const CheckOutput r = RunCheck(call({"--repair", dir.path()}, c.input, true));
        const bool anyRepaired = std::count(c.yes.begin(), c.yes.end(), true) > 0;
        EXPECT_EQ(r.status, anyRepaired ? 1 | 4 : 4);  // the torn table is always left
        EXPECT_EQ(Occurrences(r.err, "[y/N]"), c.prompts) << r.err;

        // The order asked is the walk's; find it from where each question is.
        std::vector<std::pair<size_t, const TreeTable*>> asked;
        for (const TreeTable& t : tables) {
            const std::string path = dir / t.relative;
            const size_t at = r.err.find(QuestionOnTerminal(path, t.layout.headerCount, t.layout.records));
            if (HasVerdict(t, kTooDamaged))
                EXPECT_EQ(at, std::string::npos);
            else if (at == std::string::npos)
                ADD_FAILURE() << "no question for " << path << " in:\n" << r.err;
            else
                asked.emplace_back(at, &t);
        }
        ASSERT_EQ(asked.size(), 3u);
        std::sort(asked.begin(), asked.end());

        std::string report;
        int repaired = 0;
        for (size_t i = 0; i < asked.size(); ++i) {
            const TreeTable& t = *asked[i].second;
            const std::string path = dir / t.relative;
            const std::string original = TableBytes(t.layout);
            if (c.yes[i]) {
                EXPECT_EQ(ReadFile(path), RepairedBytes(original, t.layout.records)) << path;
                EXPECT_EQ(ReadFile(BackupOf(path)), original) << path;
                report += BackupOf(path) + "\r\n";
                ++repaired;
            } else {
                EXPECT_EQ(ReadFile(path), original) << path;
                EXPECT_FALSE(PathExists(BackupOf(path))) << path;
            }
        }
        EXPECT_EQ(ReadFile(reportFile), report);
        EXPECT_EQ(Lines(r.out).back(), SummaryLine(4, 4, 3, 1, 0) + ", восстановлено: " + std::to_string(repaired));
    }
}

TEST_F(CheckRepairTest, WithoutATerminalNothingIsAskedOrRepaired)
{
    TempDir dir;
    const std::string root = BuildMixedTree(dir);
    const auto before = Snapshot(root);

    const CheckOutput r = RunCheck(call({"--repair", root}, "y\ny\ny\ny\n"));

    EXPECT_EQ(Snapshot(root), before);
    EXPECT_FALSE(PathExists(reportFile));
    const std::vector<std::string> errLines = Lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_EQ(errLines[0].rfind("pelmark-check: ", 0), 0u);
    EXPECT_EQ(Lines(r.out).back(), SummaryLine(kMixedChecked, 5, 4, 1, 0) + ", восстановлено: 0");
    EXPECT_EQ(r.status, 4);
}

// --repair --yes and the window's own repair (the same scanner answered Yes
// by a view) leave the same bytes: tables, backups, and what is recorded.
TEST_F(CheckRepairTest, YesRepairsToTheByteAsTheWindowDoes)
{
    TempDir dir;
    const std::string byCheck = BuildMixedTree(dir, "check");
    const std::string byWindow = BuildMixedTree(dir, "window");
    ChildLock lockCheck(byCheck + "/" + kLockedName, LockKind::FlockShared);
    ChildLock lockWindow(byWindow + "/" + kLockedName, LockKind::FlockShared);

    const CheckOutput r = RunCheck(call({"--repair", "--yes", byCheck}));

    ScanState state;
    Journal journal;
    PosixHostFiles host;
    FakeScanView view;
    view.answers.assign(20, true);
    TableScanner scanner(state, journal, view, view, host);
    scanner.ScanFolder(byWindow, kTablePattern);

    EXPECT_EQ(Snapshot(byCheck), Snapshot(byWindow));
    std::vector<std::string> reported, journaled;
    for (const std::string& line : Lines(ReadFile(reportFile)))
        reported.push_back(line.substr(byCheck.size()));
    for (const std::string& line : journal)
        journaled.push_back(line.substr(byWindow.size()) + "\r");
    std::sort(reported.begin(), reported.end());
    std::sort(journaled.begin(), journaled.end());
    EXPECT_EQ(reported, journaled);

    // Not equal by both doing nothing: the three tables that could be
    // repaired were, and say so.
    std::vector<std::string> expected;
    for (const TreeTable& t : MixedTables()) {
        const std::string path = byCheck + "/" + t.relative;
        if (HasVerdict(t, kRepairable)) {
            EXPECT_EQ(ReadFile(BackupOf(path)), TableBytes(t.layout)) << path;
            expected.push_back(JudgedLine(path, t.layout.headerCount, t.layout.records, Repaired(BackupOf(path))));
        } else if (t.verdict != nullptr) {
            expected.push_back(JudgedLine(path, t.layout.headerCount, t.layout.records, t.verdict));
        }
    }
    // Damaged, and held by another program: listed, and taking it for the
    // repair gives code 32 with nothing changed.
    expected.push_back(JudgedLine(byCheck + "/" + kLockedName, 9, 6, kRepairable) +
                       ", открыта другой программой — Ошибка: EInOutError I/O error 32");
    expected.push_back(SummaryLine(kMixedChecked, 5, 4, 1, 1) + ", восстановлено: 3");
    std::vector<std::string> lines = Lines(r.out);
    std::sort(lines.begin(), lines.end() - 1);
    std::sort(expected.begin(), expected.end() - 1);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1 | 4);  // repaired, and the torn table left
    EXPECT_EQ(reported.size(), 3u);

    const CheckOutput again = RunCheck(call({byCheck}));
    EXPECT_EQ(Lines(again.out).back(), SummaryLine(kMixedChecked, 2, 1, 1, 0));
}

TEST_F(CheckRepairTest, ReportIsAppendedToNeverReplaced)
{
    struct Case {
        const char* before;  // nullptr: no report yet
        const char* kept;    // what of it comes first afterwards
    };
    const std::vector<Case> cases = {
        {nullptr, ""},
        {"D:\\OLD\\A.$$$\r\n", "D:\\OLD\\A.$$$\r\n"},
        {"D:\\OLD\\A.$$$", "D:\\OLD\\A.$$$\r\n"},  // a last line without its break gets one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(no report)");
        TempDir dir;
        const std::string table = dir / "ORDERS.DBF";
        ::unlink(reportFile.c_str());
        if (c.before != nullptr)
            WriteFile(reportFile, c.before);

        // Twice: every repair adds its line without reading the report
        // through, so the backup is named twice (each reader lists it once).
        for (int run = 0; run < 2; ++run) {
            WriteFile(table, TableBytes(Layout(12, 10)));
            const CheckOutput r = RunCheck(call({"--repair", "--yes", dir.path()}));
            ASSERT_EQ(Lines(r.out).back(), SummaryLine(1, 1, 1, 0, 0) + ", восстановлено: 1");
        }
        const std::string backup = dir / "ORDERS.$$$";
        EXPECT_EQ(ReadFile(reportFile), std::string(c.kept) + backup + "\r\n" + backup + "\r\n");
    }
}

// A Visual FoxPro table repaired upward: its autoincrement counter follows
// the count, and the line and the JSON say by how much.
TEST_F(CheckRepairTest, AutoIncrementCountersAreToldWithTheRepair)
{
    TempDir dir;
    VfpSpec spec;
    spec.counters = {{"ID", 101, 1}};
    spec.records = {{101}, {102}, {103}, {104}, {105}};
    spec.headerCount = 3;
    WriteFile(dir / "ORDERS.DBF", VfpTableBytes(spec));
    const CheckOutput r = RunCheck(call({"--repair", "--yes", dir.path()}));
    EXPECT_EQ(Lines(r.out).front(), JudgedLine(dir / "ORDERS.DBF", 3, 5,
                                               Repaired(dir / "ORDERS.$$$") + ", счётчик поля ID: 101 → 106"));
    WriteFile(dir / "ORDERS.DBF", VfpTableBytes(spec));
    const CheckOutput j = RunCheck(call({"--repair", "--yes", "--json", dir.path()}));
    EXPECT_NE(j.out.find(R"("autoincrement":[{"field":"ID","before":101,"after":106}])"), std::string::npos)
        << j.out;
}

// A folder with files in it has the backup's name: the backup cannot be put
// in place, the repair fails, and the report gains no line naming it.
TEST_F(CheckRepairTest, ABackupNameTakenByAFolderIsNamedNowhere)
{
    TempDir dir;
    const std::string table = dir / "BLOCKED.DBF";
    WriteFile(table, TableBytes(Layout(12, 10)));
    const std::string taken = dir.makeDir("BLOCKED.$$$");
    WriteFile(taken + "/inside", "the user's file");
    ::unlink(reportFile.c_str());
    const CheckOutput r = RunCheck(call({"--repair", "--yes", dir.path()}));
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], JudgedLine(table, 12, 10, kRepairable) + " — Ошибка: EInOutError I/O error 10021");
    EXPECT_EQ(ReadFile(table), TableBytes(Layout(12, 10)));
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"BLOCKED.DBF", "BLOCKED.$$$"}));
    EXPECT_EQ(ReadFile(taken + "/inside"), "the user's file");
    EXPECT_FALSE(PathExists(reportFile));
}

// REPORT.TXT is outside input: a link there is not written through, a FIFO
// there does not hang the run, and without the report line no table is
// repaired. The report is taken before the backup moves: nothing is left.
TEST_F(CheckRepairTest, AReportThatIsNoPlainFileStopsEveryRepair)
{
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::string target = reports / "target";
    const std::vector<Case> cases = {
        {"a link", [&] { Must(::symlink(target.c_str(), reportFile.c_str()), "symlink"); }},
        {"a FIFO", [&] { Must(::mkfifo(reportFile.c_str(), 0644), "mkfifo"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteTables(dir.path(), {{"ORDERS.DBF", Layout(12, 10), kRepairable}});
        ::unlink(reportFile.c_str());
        WriteFile(target, "someone's file\n");
        c.make();
        const auto before = Snapshot(dir.path());

        const CheckOutput r = RunCheck(call({"--repair", "--yes", dir.path()}));

        // Found before anything moved: no backup either.
        EXPECT_EQ(Snapshot(dir.path()), before);
        EXPECT_EQ(ReadFile(target), "someone's file\n");
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        EXPECT_EQ(lines[0], JudgedLine(dir / "ORDERS.DBF", 12, 10, kRepairable) +
                                " — Ошибка: ERepairRefused Резервную копию нельзя записать в журнал " + reportFile +
                                ": на его месте не обычный файл. База данных не изменена.");
        EXPECT_EQ(lines[1], SummaryLine(1, 1, 1, 0, 1) + ", восстановлено: 0");
    }
    ::unlink(reportFile.c_str());
}

// Tables a live program holds, in every way xBase programs hold them, and
// one that a program merely has open: a report judges them without minding
// the lock and says the damaged one is open elsewhere, nothing of the
// healthy one; --repair cannot take the damaged one and changes nothing.
TEST_F(CheckRepairTest, TablesInUseAreJudgedAndNeverTaken)
{
    for (const LockKind kind : {LockKind::NoLock, LockKind::FlockShared, LockKind::FlockExclusive,
                                LockKind::FcntlHighRecord, LockKind::FcntlWholeFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempDir dir;
        WriteTables(dir.path(), {{"HEALTHY.DBF", Layout(4, 4), nullptr}, {"ORDERS.DBF", Layout(12, 10), kRepairable}});
        ChildLock healthy(dir / "HEALTHY.DBF", kind);
        ChildLock damaged(dir / "ORDERS.DBF", kind);
        const auto before = Snapshot(dir.path());
        const std::string inUse = JudgedLine(dir / "ORDERS.DBF", 12, 10, kRepairable) + ", открыта другой программой";

        const CheckOutput report = RunCheck(call({dir.path()}));
        EXPECT_EQ(Lines(report.out), (std::vector<std::string>{inUse, SummaryLine(2, 1, 1, 0, 0)}));
        EXPECT_EQ(report.status, 4);

        const CheckOutput repair = RunCheck(call({"--repair", "--yes", dir.path()}));
        EXPECT_EQ(Lines(repair.out), (std::vector<std::string>{inUse + " — Ошибка: EInOutError I/O error 32",
                                                               SummaryLine(2, 1, 1, 0, 1) + ", восстановлено: 0"}));
        EXPECT_EQ(repair.status, 4);
        EXPECT_EQ(Snapshot(dir.path()), before);
        EXPECT_FALSE(PathExists(reportFile));

        // A lock keeps it out before a lease is asked; a plain open, the lease.
        const CheckOutput json = RunCheck(call({"--json", "--repair", "--yes", dir.path()}));
        const auto orders = ParseFlatObject(Lines(json.out).front());
        ASSERT_TRUE(orders);
        EXPECT_EQ(orders->at("in_use"), "true");
        EXPECT_EQ(orders->at("error_code"), "in_use");
        EXPECT_EQ(orders->at("open_check"), kind == LockKind::NoLock ? "lease" : "locks");
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

// Run by a user who may read the tables but not write them, over a folder
// that user may not list: the damaged table is listed as read-only, and
// the folder is reported, not passed over.
TEST_F(CheckRepairTest, AnotherUserSeesWhatItMayNotChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user takes root";
    TempDir dir;
    test::Must(::chmod(dir.path().c_str(), 0755), "chmod");
    test::Must(::chmod(reports.path().c_str(), 0777), "chmod");
    WriteTables(dir.path(), {{"ORDERS.DBF", Layout(12, 10), kRepairable}, {"shut/T.DBF", Layout(5, 3), kRepairable}});
    test::Must(::chmod((dir / "shut").c_str(), 0700), "chmod");
    const auto before = Snapshot(dir.path());
    const std::string unreadable = dir / "shut/ — папка не прочитана — Ошибка: EInOutError File access denied";

    CheckCall report = call({dir.path()});
    report.runAs = 65534;
    const CheckOutput r = RunCheck(report);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                JudgedLine(dir / "ORDERS.DBF", 12, 10, std::string(kRepairable) + ", только чтение"),
                                unreadable, SummaryLine(1, 1, 1, 0, 1)}));
    EXPECT_EQ(r.status, 4 | 8);  // damage left, a folder not read

    CheckCall repair = call({"--repair", "--yes", "--json", dir.path()});
    repair.runAs = 65534;
    const CheckOutput j = RunCheck(repair);
    const std::vector<std::string> lines = Lines(j.out);
    ASSERT_EQ(lines.size(), 3u) << j.out;
    // Not marked read-only, but not this user's to write: taking it for the
    // repair is refused by the system, as the window's repair would be.
    const auto table = ParseFlatObject(lines[0]);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at("writable"), "true");
    EXPECT_EQ(table->at("repaired"), "false");
    EXPECT_EQ(table->at("error"), "Ошибка: EInOutError File access denied");
    const auto walk = ParseFlatObject(lines[1]);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->at("type"), "walk_error");
    EXPECT_EQ(walk->at("at"), dir / "shut/");
    EXPECT_EQ(walk->at("skipped"), "true");
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(CheckRepairTest, JsonTellsWhatWasRepaired)
{
    TempDir dir;
    WriteTables(dir.path(), {{"ORDERS.DBF", Layout(12, 10), kRepairable}, {"TORN.DBF", Layout(5, 4, 7), kTornCuttable}});

    const CheckOutput r = RunCheck(call({"--repair", "--yes", "--json", dir.path()}));

    std::map<std::string, FlatObject> objects;
    for (const std::string& line : Lines(r.out)) {
        const auto o = ParseFlatObject(line);
        ASSERT_TRUE(o) << line;
        objects[o->count("path") ? o->at("path") : o->at("type")] = *o;
    }
    ASSERT_EQ(objects.size(), 3u) << r.out;
    const FlatObject& orders = objects[dir / "ORDERS.DBF"];
    EXPECT_EQ(orders.at("verdict"), "repairable");
    EXPECT_EQ(orders.at("repaired"), "true");
    EXPECT_EQ(orders.at("backup"), dir / "ORDERS.$$$");
    const FlatObject& torn = objects[dir / "TORN.DBF"];
    EXPECT_EQ(torn.at("repaired"), "false");
    EXPECT_EQ(torn.count("backup"), 0u);
    EXPECT_EQ(objects["summary"].at("repaired"), "1");
    EXPECT_EQ(r.status, 1 | 4);
}

TEST_F(CheckRepairTest, CtrlCWhileAskingStopsTheWalkAndRepairsNothing)
{
    TempDir dir;
    WriteTables(dir.path(), {{"A.DBF", Layout(12, 10), kRepairable}, {"B.DBF", Layout(8, 5), kRepairable}});
    const auto before = Snapshot(dir.path());

    RunningCheck run(call({"--repair", dir.path()}, "", true));
    ASSERT_TRUE(run.waitForErr("[y/N] "));
    run.signal(SIGINT);
    const CheckOutput r = run.finish();

    EXPECT_EQ(r.status, 32 | 4);  // stopped, the table asked about left
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_EQ(Occurrences(r.err, "[y/N]"), 1u);
    EXPECT_NE(r.err.find("прервано"), std::string::npos);
    EXPECT_EQ(Lines(r.out).back(), SummaryLine(1, 1, 1, 0, 0) + ", восстановлено: 0");
}

// A real terminal on stdin and stderr: the progress line is drawn, wiped
// before the question, and the answer typed there is taken.
TEST_F(CheckRepairTest, OnATerminalItShowsProgressAndAsks)
{
    TempDir dir;
    WriteTables(dir.path(), {{"ORDERS.DBF", Layout(12, 10), kRepairable}, {"OK.DBF", Layout(3, 3), nullptr}});
    const std::string table = dir / "ORDERS.DBF";

    const CheckOutput r = RunCheckOnTerminal(call({"--repair", dir.path()}, "y\n"));

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(table), RepairedBytes(TableBytes(Layout(12, 10)), 10));
    const std::vector<std::string> expected = {
        JudgedLine(table, 12, 10, Repaired(dir / "ORDERS.$$$")),
        SummaryLine(2, 1, 1, 0, 0) + ", восстановлено: 1",
    };
    EXPECT_EQ(Lines(r.out), expected);  // no progress or question on stdout
    EXPECT_NE(r.err.find("\rПроверено файлов: "), std::string::npos) << r.err;
    // The terminal turns each line break into CR LF.
    EXPECT_NE(r.err.find("\r\x1b[K" + table + "\r\n \r\nКоличество записей в заголовке: 12\r\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Восстановить базу данных? [y/N] "), std::string::npos) << r.err;
}

// A live program adds a record while the question waits for an answer:
// the answer is not taken for a table that is no longer the one asked
// about. The question comes again with the new numbers, and the count
// written is the one judged after it.
TEST_F(CheckRepairTest, ATableWrittenWhileAskedIsAskedAgain)
{
    TempDir dir;
    const std::string table = dir / "ORDERS.DBF";
    WriteFile(table, TableBytes(Layout(20, 10)));

    RunningCheck run(call({"--repair", "-j", "1", dir.path()}, "", true));
    ASSERT_TRUE(run.waitForErr("[y/N] "));
    WriteFile(table, TableBytes(Layout(20, 11)));  // one more record, the header not yet told
    run.type("y\n");
    ASSERT_TRUE(run.waitForErr("[y/N] ", 2));
    run.type("y\n");
    const CheckOutput r = run.finish();

    EXPECT_NE(r.err.find("Количество записей фактически: 10\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Количество записей фактически: 11\n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(table), RepairedBytes(TableBytes(Layout(20, 11)), 11));
    EXPECT_EQ(ReadFile(BackupOf(table)), TableBytes(Layout(20, 11)));
    EXPECT_EQ(Lines(r.out).front(), JudgedLine(table, 20, 11, Repaired(BackupOf(table))));
}

// A folder a group shares: the table is one member's and the group's, mode
// 0660. Another member's repair keeps the group and the mode on the backup,
// so the owner can still use it; that member's restore would hand the table
// to them and is refused, saying who may; root's restore keeps the owner.
TEST_F(CheckRepairTest, AGroupMembersRepairAndRestoreLeaveTheTableToItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users of one group take root";
    constexpr uid_t kOwner = 4101, kMember = 4102;
    constexpr gid_t kGroup = 4200;
    TempDir dir;
    test::Must(::chmod(dir.path().c_str(), 0755), "chmod");
    test::Must(::chmod(reports.path().c_str(), 0777), "chmod");
    const std::string shared = dir.makeDir("shared");
    test::Must(::chown(shared.c_str(), kOwner, kGroup), "chown");
    test::Must(::chmod(shared.c_str(), 0770), "chmod");
    const std::string table = shared + "/T.DBF";
    WriteFile(table, TableBytes(Layout(12, 10)));
    test::Must(::chown(table.c_str(), kOwner, kGroup), "chown");
    test::Must(::chmod(table.c_str(), 0660), "chmod");

    CheckCall repair = call({"--repair", "--yes", shared});
    repair.runAs = kMember;
    repair.groups = {kGroup};
    const CheckOutput r = RunCheck(repair);
    EXPECT_EQ(Lines(r.out).front(), JudgedLine(table, 12, 10, Repaired(BackupOf(table)))) << r.out << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(BackupOf(table).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    ASSERT_EQ(::stat(table.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kGroup);

    // A table of root's is root's alone to restore, and the box says just that.
    const std::string rootsTable = shared + "/R.DBF";
    for (const std::string& path : {rootsTable, BackupOf(rootsTable)}) {
        WriteFile(path, TableBytes(Layout(12, 10)));
        test::Must(::chown(path.c_str(), 0, kGroup), "chown");
        test::Must(::chmod(path.c_str(), 0660), "chmod");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = {kGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0)
            ::_exit(99);
        PosixHostFiles host;
        auto refusal = [&host](const std::string& backup) -> std::string {
            try {
                RestoreFromBackup(host, backup);
            } catch (const RestoreError& e) {
                return e.text();
            }
            return "restored";
        };
        const bool owner = refusal(BackupOf(table)).find("Восстановить базу данных может только её владелец (" +
                                                         std::to_string(kOwner) + ") или root.") != std::string::npos;
        const bool root = refusal(BackupOf(rootsTable)) ==
                          "Восстановить базу данных может только root.\r\n" + rootsTable + "\r\nНичего не изменено.";
        ::_exit(owner && root ? 0 : 2);
    }
    const int status = WaitForChild(pid);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(table), RepairedBytes(TableBytes(Layout(12, 10)), 10));
    EXPECT_EQ(ReadFile(BackupOf(table)), TableBytes(Layout(12, 10)));
    EXPECT_EQ(test::NamesIn(shared), (std::set<std::string>{"R.$$$", "R.DBF", "T.$$$", "T.DBF"}));

    PosixHostFiles host;
    EXPECT_EQ(RestoreFromBackup(host, BackupOf(table)).outcome, RestoreOutcome::Restored);
    EXPECT_EQ(ReadFile(table), TableBytes(Layout(12, 10)));
    ASSERT_EQ(::stat(table.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

}  // namespace
}  // namespace pelmark::test
