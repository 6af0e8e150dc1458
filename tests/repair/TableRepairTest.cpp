#include "repair/walk/ScanState.h"
#include "repair/walk/TableScanner.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/ScannerFixture.h"
#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/Errors.h"
#include "repair/format/NameMatch.h"

namespace pelmark {
namespace {

using test::TableSpec;
using Told = std::vector<std::pair<std::string, std::string>>;

// 598 bytes ending in 1A that hold 10 records; the header says 12.
TableSpec Damaged()
{
    TableSpec s;
    s.headerCount = 12;
    s.records = 10;
    return s;
}

class TableRepairTest : public test::ScannerFixture {
protected:
    std::string table = dir / "ORDERS.DBF";
    std::string backup = dir / "ORDERS.$$$";

    std::string put(const TableSpec& spec)
    {
        const std::string bytes = test::TableBytes(spec);
        test::WriteFile(table, bytes);
        return bytes;
    }
    void expectUntouched(const std::string& original)
    {
        EXPECT_EQ(test::ReadFile(table), original);
        EXPECT_TRUE(view.repaired.empty());
        EXPECT_TRUE(journal.empty());
    }
};

TEST_F(TableRepairTest, YesBacksUpThenRewritesCountAndFlags)
{
    const std::string original = put(Damaged());
    ASSERT_EQ(original.size(), 598u);
    view.answers = {true};
    scanner.RepairTableHeader(table);

    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.asked[0].path, table);
    EXPECT_EQ(view.asked[0].facts.headerCount, 12u);
    EXPECT_EQ(view.asked[0].facts.actual, 10);
    EXPECT_EQ(view.repaired, (Told{{table, backup}}));

    EXPECT_EQ(original, test::DamagedTable());
    EXPECT_EQ(test::ReadFile(table), test::RepairedTable());
    EXPECT_EQ(test::ReadFile(backup), original);
    EXPECT_EQ(journal, Journal{backup});
    EXPECT_TRUE(view.failed.empty());
}

TEST_F(TableRepairTest, NoChangesNothing)
{
    const std::string original = put(Damaged());
    view.answers = {false};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.asked.size(), 1u);
    expectUntouched(original);
    EXPECT_FALSE(test::PathExists(backup));
}

// Tables that cost no question, no line and no change: each case makes its
// file (or none) at `table`.
struct SilentCase {
    const char* what;
    std::function<void(const std::string& table)> make;
    bool lockedByAnother = false;
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.what;
}

class SilentTable : public TableRepairTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentTable, NothingIsAskedToldOrChanged)
{
    GetParam().make(table);
    const std::string before = test::PathExists(table) ? test::ReadFile(table) : "";
    std::unique_ptr<test::ChildLock> lock;
    if (GetParam().lockedByAnother)
        lock = std::make_unique<test::ChildLock>(table, test::LockKind::FlockExclusive);
    view.answers = {true};
    scanner.RepairTableHeader(table);
    EXPECT_TRUE(view.silent()) << view.asked.size() << " asked, " << view.failed.size() << " failed";
    if (!before.empty())
        expectUntouched(before);
    EXPECT_FALSE(test::PathExists(backup));
}

TableSpec Healthy()
{
    TableSpec healthy;  // a customer table, CLIENTS.DBF: 6212 bytes, 121 records
    healthy.headerCount = healthy.records = 121;
    healthy.headerLength = 161;
    return healthy;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentTable,
    ::testing::Values(
        SilentCase{"healthy",
                   [](const std::string& t) {
                       test::WriteFile(t, test::TableBytes(Healthy()));
                       ASSERT_EQ(test::ReadFile(t).size(), 6212u);
                   }},
        SilentCase{"read-only, even for root",
                   [](const std::string& t) {
                       test::WriteFile(t, test::TableBytes(Damaged()));
                       test::Must(::chmod(t.c_str(), 0444), "chmod");
                   }},
        SilentCase{"not a table (version byte 32)",
                   [](const std::string& t) {
                       TableSpec notTable = Damaged();
                       notTable.version = 0x32;
                       test::WriteFile(t, test::TableBytes(notTable));
                   }},
        // A memo file named like a table, say, that its program holds.
        SilentCase{"no table, and locked", [](const std::string& t) { test::WriteFile(t, std::string(100, 'z')); },
                   true},
        SilentCase{"missing", [](const std::string&) {}},
        // A text file that starts with 03 and claims a header of 1 byte and
        // records of 1: two of its bytes would be "repaired".
        SilentCase{"a header shorter than 33 bytes",
                   [](const std::string& t) {
                       std::string notes(100, 'n');
                       notes[0] = 0x03;
                       notes.replace(4, 4, std::string("\x5A\0\0\0", 4));  // "90 records"
                       notes.replace(8, 4, std::string("\x01\0\x01\0", 4));  // of 1 byte, after 1 byte
                       test::WriteFile(t, notes);
                   }}));

TEST_F(TableRepairTest, TornRecordIsTooBadlyDamaged)
{
    TableSpec torn = Damaged();
    torn.tornBytes = 7;
    const std::string original = put(torn);
    view.answers = {true};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.tooDamagedPaths, std::vector<std::string>{table});
    expectUntouched(original);
    EXPECT_FALSE(test::PathExists(backup));
}

TEST_F(TableRepairTest, NegativeCountIsNeverWritten)
{
    TableSpec beyond;
    beyond.headerLength = 400;
    beyond.headerCount = 3;
    const std::string original = put(beyond);
    test::WriteFile(table, original.substr(0, 300));  // the file ends inside its header
    view.answers = {true};
    scanner.RepairTableHeader(table);
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_LT(view.asked[0].facts.actual, 0);
    EXPECT_EQ(view.tooDamagedPaths, std::vector<std::string>{table});
    EXPECT_EQ(test::ReadFile(table), original.substr(0, 300));
}

TEST_F(TableRepairTest, StaleBackupIsReplaced)
{
    const std::string original = put(Damaged());
    test::WriteFile(backup, "stale");
    view.answers = {true};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(test::ReadFile(backup), original);
    EXPECT_EQ(view.repaired.size(), 1u);
}

// Another program holding a table, in every way xBase programs hold one:
// a healthy table is judged and left alone, with no error; a damaged one
// is not taken (code 32), not asked about, and not touched.
struct LockCase {
    test::LockKind kind;
    bool damaged;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << static_cast<int>(c.kind) << (c.damaged ? " damaged" : " healthy");
}

class LockedTable : public TableRepairTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedTable, IsReadButNeverTaken)
{
    const LockCase& c = GetParam();
    TableSpec spec = Damaged();
    if (!c.damaged)
        spec.headerCount = spec.records;
    const std::string original = put(spec);
    test::ChildLock lock(table, c.kind);
    view.answers = {true};
    scanner.ScanFolder(dir.path(), kTablePattern);
    EXPECT_TRUE(view.asked.empty());
    EXPECT_EQ(view.failures(),
              c.damaged ? std::vector<std::string>{"Ошибка: EInOutError I/O error 32"} : std::vector<std::string>{});
    expectUntouched(original);
    EXPECT_FALSE(test::PathExists(backup));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfLock, LockedTable,
    ::testing::Values(LockCase{test::LockKind::FlockShared, false}, LockCase{test::LockKind::FlockShared, true},
                      LockCase{test::LockKind::FlockExclusive, false}, LockCase{test::LockKind::FlockExclusive, true},
                      LockCase{test::LockKind::FcntlHighRecord, false},
                      LockCase{test::LockKind::FcntlHighRecord, true},
                      LockCase{test::LockKind::FcntlWholeFile, false}, LockCase{test::LockKind::FcntlWholeFile, true}));

TEST_F(TableRepairTest, AHealthyTreeIsNeverTakenForWriting)
{
    TableSpec healthy;
    healthy.headerCount = healthy.records = 4;
    for (const char* name : {"A.DBF", "B.dbf", "C.Dbf"})
        test::WriteFile(dir / name, test::TableBytes(healthy));
    scanner.ScanFolder(dir.path(), kTablePattern);
    EXPECT_EQ(host.readOpens, 3);
    EXPECT_EQ(host.writeOpens, 0);
}

// Judged again once taken: a live program may have been adding a record
// when the table was read. Healthy now: nothing is asked.
TEST_F(TableRepairTest, TableMendedBeforeItIsTakenIsLeftAlone)
{
    put(Damaged());
    TableSpec mended = Damaged();
    mended.records = 12;
    host.beforeTake = [&] { test::WriteFile(table, test::TableBytes(mended)); };
    view.answers = {true};
    scanner.RepairTableHeader(table);
    EXPECT_TRUE(view.silent());
    EXPECT_EQ(test::ReadFile(table), test::TableBytes(mended));
    EXPECT_FALSE(test::PathExists(backup));
}

// A live program that appends records without any lock, while the question
// is open or while the backup is made: a count judged before the answer is
// never written. A table still damaged is asked about again with its new
// numbers; one healthy now gets nothing; one that keeps changing is left
// alone as in use after the third question.
struct WriterCase {
    const char* what;
    int changes;           // how many times the writer adds a record
    bool duringTheCopy;    // the last change comes after the copy is made
    bool mends;            // the writer also puts the right count in the header
    std::vector<int64_t> askedActual;  // the counts the questions show
    std::string failure;   // the table's error, if any
    bool repaired;
};

void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.what;
}

class LiveWriter : public TableRepairTest, public ::testing::WithParamInterface<WriterCase> {
protected:
    int written = 0;  // records the writer added
    // 10 records, a header that says 30: still damaged after a few more.
    static TableSpec Start()
    {
        TableSpec start = Damaged();
        start.headerCount = 30;
        return start;
    }
    void addRecord(bool mend)
    {
        ++written;
        TableSpec now = Start();
        now.records = 10 + static_cast<uint32_t>(written);
        if (mend)
            now.headerCount = now.records;
        put(now);
    }
};

TEST_P(LiveWriter, ACountJudgedBeforeTheAnswerIsNeverWritten)
{
    const WriterCase& c = GetParam();
    put(Start());
    const int duringQuestions = c.duringTheCopy ? c.changes - 1 : c.changes;
    view.onQuestion = [&] {
        if (written < duringQuestions)
            addRecord(c.mends && written + 1 == c.changes);
    };
    host.afterCopy = [&] {
        if (c.duringTheCopy && written < c.changes)
            addRecord(false);
    };
    view.answers = {true, true, true};
    scanner.RepairTableHeader(table);

    std::vector<int64_t> shown;
    for (const test::AskedRepair& a : view.asked)
        shown.push_back(a.facts.actual);
    EXPECT_EQ(shown, c.askedActual);
    EXPECT_EQ(view.failures(), c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure});
    TableSpec last = Start();
    last.records = 10 + static_cast<uint32_t>(written);
    if (c.mends)
        last.headerCount = last.records;
    if (c.repaired) {
        ASSERT_EQ(view.repaired.size(), 1u);
        EXPECT_EQ(test::ReadFile(backup), test::TableBytes(last));
        TableSpec fixed = last;
        fixed.headerCount = last.records;
        fixed.flags = 0;
        EXPECT_EQ(test::ReadFile(table), test::TableBytes(fixed));
    } else {
        EXPECT_TRUE(view.repaired.empty());
        EXPECT_EQ(test::ReadFile(table), test::TableBytes(last));
        EXPECT_FALSE(test::PathExists(backup));
    }
    EXPECT_EQ(test::NamesIn(dir.path()).size(), c.repaired ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveWriter,
    ::testing::Values(WriterCase{"one record during the question", 1, false, false, {10, 11}, "", true},
                      WriterCase{"one record during the copy", 1, true, false, {10, 11}, "", true},
                      WriterCase{"the writer mends the count meanwhile", 1, false, true, {10}, "", false},
                      WriterCase{"a record during every question", 3, false, false, {10, 11, 12},
                                 "Ошибка: EInOutError I/O error 32", false}));

// A.DBF and A.dbf would share A.$$$: the second repair would delete the
// first one's only backup. Neither is repaired, nothing is asked.
TEST_F(TableRepairTest, CaseTwinsAreNotRepaired)
{
    const std::string original = put(Damaged());
    test::WriteFile(dir / "ORDERS.dbf", test::DamagedTable());
    test::WriteFile(dir / "orders.Dbf", test::DamagedTable());  // orders.$$$: the same on a share
    view.answers = {true, true, true};
    scanner.ScanFolder(dir.path(), kTablePattern);
    EXPECT_TRUE(view.asked.empty());
    ASSERT_EQ(view.failed.size(), 3u);
    for (const std::string& message : view.failures()) {
        EXPECT_EQ(message.rfind("Ошибка: ERepairRefused Базы данных ", 0), 0u) << message;
        EXPECT_NE(message.find("различаются только регистром букв"), std::string::npos) << message;
    }
    expectUntouched(original);
    EXPECT_EQ(test::ReadFile(dir / "ORDERS.dbf"), test::DamagedTable());
    EXPECT_EQ(test::ReadFile(dir / "orders.Dbf"), test::DamagedTable());
    EXPECT_FALSE(test::PathExists(backup));
    EXPECT_FALSE(test::PathExists(dir / "orders.$$$"));
    EXPECT_EQ(state.FCheckedCount, 3);
}

// The file named like the table is swapped for another while the question
// is open: the backup is of the file that was judged, the other file is
// not written, and nothing claims a repair.
TEST_F(TableRepairTest, ASwapDuringTheQuestionChangesNothing)
{
    const std::string original = put(Damaged());
    const std::string intruder = test::TableBytes(Damaged()) + "someone else's";
    view.onQuestion = [&] {
        test::WriteFile(dir / "swap", intruder);
        ASSERT_EQ(::rename((dir / "swap").c_str(), table.c_str()), 0);
    };
    view.answers = {true};
    scanner.RepairTableHeader(table);
    ASSERT_EQ(view.failed.size(), 1u);
    EXPECT_EQ(view.failed[0].second.rfind("Ошибка: ERepairRefused Файл базы данных был подменён", 0), 0u);
    EXPECT_EQ(test::ReadFile(table), intruder);
    EXPECT_FALSE(test::PathExists(backup));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(view.repaired.empty());
}

// The folder is renamed while the question is open, and an unrelated
// T1.$$$ appears under its old name. The repair would go on through the
// folder's descriptor while the journal line named the old path: it is
// refused before the line is written, and nothing changes.
TEST_F(TableRepairTest, AFolderRenamedDuringTheRepairRefusesIt)
{
    const std::string folder = dir.makeDir("sub");
    test::WriteFile(folder + "/T1.DBF", test::DamagedTable());
    view.onQuestion = [&] {
        ASSERT_EQ(::rename(folder.c_str(), (dir / "moved").c_str()), 0);
        dir.makeDir("sub");
        test::WriteFile(folder + "/T1.$$$", "someone else's file");
    };
    view.answers = {true};
    scanner.ScanFolder(dir.path(), kTablePattern);
    EXPECT_EQ(view.failures(), std::vector<std::string>{"Ошибка: ERepairRefused Папка " + folder +
                                                         "/ была переименована или заменена во время "
                                                         "восстановления. База данных не изменена."});
    EXPECT_TRUE(view.recorded.empty());
    EXPECT_TRUE(view.repaired.empty());
    EXPECT_EQ(test::ReadFile(dir / "moved/T1.DBF"), test::DamagedTable());
    EXPECT_EQ(test::NamesIn(dir / "moved"), std::set<std::string>{"T1.DBF"});
    EXPECT_EQ(test::ReadFile(folder + "/T1.$$$"), "someone else's file");
}

// Where the backup cannot be recorded, the repair does not happen. The
// backup, already in place, stays: it is whole, and an earlier line may
// name its path.
TEST_F(TableRepairTest, ABackupThatCannotBeRecordedLeavesTheTableAsItWas)
{
    const std::string original = put(Damaged());
    view.onRecordBackup = [](const std::string&) { throw EFCreateError("/reports/REPORT.TXT"); };
    view.answers = {true};
    scanner.RepairTableHeader(table);
    // With no earlier backup to put back, the copy stays, and the words say
    // what it is.
    EXPECT_EQ(view.failures(),
              std::vector<std::string>{"Ошибка: EFCreateError Cannot create file /reports/REPORT.TXT Под именем "
                                       "ORDERS.$$$ сохранена копия базы данных до восстановления."});
    expectUntouched(original);
    EXPECT_EQ(test::ReadFile(backup), original);
    EXPECT_TRUE(journal.empty());
}

// A line that cannot be written after the copy has traded names with an
// earlier backup puts the earlier one back, byte for byte, and leaves no
// copy behind; where the file system trades no names, the copy has
// replaced it, and the words say so.
TEST_F(TableRepairTest, ALineRefusedAfterTheCopyMovedPutsTheEarlierBackupBack)
{
    for (const bool exchanges : {true, false}) {
        SCOPED_TRACE(exchanges);
        test::TempDir own;
        const std::string t = own / "ORDERS.DBF", b = own / "ORDERS.$$$";
        const std::string original = test::TableBytes(Damaged());
        test::WriteFile(t, original);
        test::WriteFile(b, "the first repair's backup");
        test::FakeScanView refusing;
        refusing.answers = {true};
        refusing.onRecordBackup = [](const std::string&) { throw EFCreateError("/reports/REPORT.TXT"); };
        test::FailWith() = exchanges ? 0 : EINVAL;
        {
            const test::ScopedCall noExchange(&SystemCalls::renameat2, test::FailingRenameAt2);
            TableScanner(state, journal, refusing, refusing, host).RepairTableHeader(t);
        }
        test::FailWith() = 0;
        EXPECT_EQ(test::ReadFile(t), original);
        EXPECT_EQ(test::NamesIn(own.path()), (std::set<std::string>{"ORDERS.DBF", "ORDERS.$$$"}));
        const std::string refusal = "Ошибка: EFCreateError Cannot create file /reports/REPORT.TXT";
        if (exchanges) {
            EXPECT_EQ(test::ReadFile(b), "the first repair's backup");
            EXPECT_EQ(refusing.failures(),
                      std::vector<std::string>{refusal + " Под именем ORDERS.$$$ осталась прежняя резервная копия."});
        } else {
            EXPECT_EQ(test::ReadFile(b), original);
            EXPECT_EQ(refusing.failures(),
                      std::vector<std::string>{refusal + " Прежняя резервная копия ORDERS.$$$ заменена: под этим "
                                                         "именем сохранена копия базы данных до восстановления "
                                                         "(файловая система не умеет обменивать имена файлов)."});
        }
    }
}

// A file system that puts a write somewhere else than asked (a FUSE driver
// once put the count 380 bytes away, over the last record): the read-back,
// through a descriptor of its own, finds the count as it was, and the
// repair is reported failed, never as done; the backup and its line stay.
ssize_t WriteTheHeaderElsewhere(int fd, const void* data, size_t count, off_t offset)
{
    return RealSystemCalls().pwrite(fd, data, count, offset < 32 ? offset + 380 : offset);
}

TEST_F(TableRepairTest, AWriteTheFileSystemPutElsewhereIsNoRepair)
{
    const std::string original = put(Damaged());
    view.answers = {true};
    {
        const test::ScopedCall misplacing(&SystemCalls::pwrite, WriteTheHeaderElsewhere);
        scanner.RepairTableHeader(table);
    }
    EXPECT_TRUE(view.repaired.empty());
    ASSERT_EQ(view.failed.size(), 1u);
    EXPECT_EQ(view.failed.front().second,
              "Ошибка: ERepairRefused Записанное не оказалось на своём месте на диске: файловая система записала "
              "его в другое место, и файл теперь не такой, каким должен быть. Под именем ORDERS.$$$ сохранена "
              "копия базы данных до восстановления.");
    EXPECT_EQ(view.lastFailureCode, ErrorCode::IoError);
    EXPECT_EQ(test::CountIn(test::ReadFile(table)), 12u);  // the count never reached its place
    EXPECT_EQ(test::ReadFile(backup), original);
    EXPECT_EQ(view.recorded, std::vector<std::string>{backup});
}

// The line recorded is the backup's absolute path, before the table
// changes: a relative folder would name another file wherever it is read.
TEST_F(TableRepairTest, TheBackupIsRecordedByItsAbsolutePathBeforeTheHeaderChanges)
{
    const std::string original = put(Damaged());
    std::string tableWhenRecorded;
    view.onRecordBackup = [&](const std::string&) { tableWhenRecorded = test::ReadFile(table); };
    view.answers = {true};
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    scanner.RepairTableHeader("ORDERS.DBF");
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(view.recorded, std::vector<std::string>{backup});
    EXPECT_EQ(tableWhenRecorded, original);
    EXPECT_EQ(journal, Journal{backup});
    EXPECT_EQ(test::ReadFile(table), test::RepairedTable());
}

// A link named like a table is not one: its target, here outside the
// folder walked, is never repaired.
TEST_F(TableRepairTest, ALinkNamedLikeATableIsPassedOver)
{
    const std::string elsewhere = dir.makeDir("elsewhere") + "/REAL.DBF";
    test::WriteFile(elsewhere, test::DamagedTable());
    const std::string walked = dir.makeDir("walked");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (walked + "/LINK.DBF").c_str()), 0);
    view.answers = {true};
    scanner.ScanFolder(walked, kTablePattern);
    scanner.RepairTableHeader(walked + "/LINK.DBF");
    EXPECT_EQ(state.FCheckedCount, 1);
    EXPECT_TRUE(view.silent());
    EXPECT_EQ(test::ReadFile(elsewhere), test::DamagedTable());
}

TEST_F(TableRepairTest, RecordLengthZeroIsReportedAndTheWalkGoesOn)
{
    TableSpec zero = Damaged();
    zero.recordLength = 0;
    put(zero);
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.failures(), std::vector<std::string>{"Ошибка: EDivByZero Division by zero"});
}

// The backup must exist before the header changes: every way of not getting
// one leaves the table as it was, says why, and leaves an earlier backup
// whole under its name.
struct BackupFault {
    const char* what;
    int copyCode;
    int renameErrno;
    bool earlierBackup;
    const char* message;
};

void PrintTo(const BackupFault& c, std::ostream* os)
{
    *os << c.what;
}

class BackupFailure : public TableRepairTest, public ::testing::WithParamInterface<BackupFault> {};

TEST_P(BackupFailure, LeavesTheTableUntouched)
{
    const BackupFault& f = GetParam();
    const std::string original = put(Damaged());
    if (f.earlierBackup)
        test::WriteFile(backup, "the first repair's backup");
    host.copyFailsWith = f.copyCode;
    test::FailWith() = f.renameErrno;
    const test::ScopedCall rename(&SystemCalls::renameat, test::FailingRenameAt);
    const test::ScopedCall exchange(&SystemCalls::renameat2, test::FailingRenameAt2);
    view.answers = {true};
    scanner.RepairTableHeader(table);
    test::FailWith() = 0;
    EXPECT_EQ(view.failures(), std::vector<std::string>{f.message});
    EXPECT_EQ(view.asked.size(), 1u);
    EXPECT_TRUE(view.recorded.empty());  // a backup not in place is named nowhere
    expectUntouched(original);
    if (f.earlierBackup) {
        EXPECT_EQ(test::ReadFile(backup), "the first repair's backup");
    }
    EXPECT_EQ(test::NamesIn(dir.path()).size(), f.earlierBackup ? 2u : 1u);  // no copy left behind
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFailure,
    ::testing::Values(BackupFault{"disk full", 112, 0, false, "Ошибка: EInOutError I/O error 112"},
                      BackupFault{"denied", 5, 0, false, "Ошибка: EInOutError File access denied"},
                      BackupFault{"room for one copy only", 112, 0, true, "Ошибка: EInOutError I/O error 112"},
                      BackupFault{"the new backup cannot take the old one's place", 0, EACCES, true,
                                  "Ошибка: EInOutError File access denied"},
                      BackupFault{"a folder in the backup's place", 0, EISDIR, false,
                                  "Ошибка: EInOutError I/O error 10021"},
                      BackupFault{"a folder with files in the backup's place", 0, ENOTEMPTY, false,
                                  "Ошибка: EInOutError I/O error 10039"},
                      BackupFault{"another file system", 0, EXDEV, false, "Ошибка: EInOutError I/O error 10018"},
                      BackupFault{"the disk fails", 0, EIO, true, "Ошибка: EInOutError I/O error 1117"}));

// A file system that keeps no owners and no extended attributes (FAT through
// FUSE, say) answers those calls with ENOSYS or EOPNOTSUPP. That is no
// error, as for cp -p: the backup is still whole and on disk.
int g_notKeptHere = 0;
int NoOwners(int, uid_t, gid_t)
{
    errno = g_notKeptHere;
    return -1;
}
ssize_t NoAttributeList(int, char*, size_t)
{
    errno = g_notKeptHere;
    return -1;
}
int NoAttributeSet(int, const char*, const void*, size_t, int)
{
    errno = g_notKeptHere;
    return -1;
}

TEST_F(TableRepairTest, AFileSystemWithoutOwnersOrAttributesIsNoError)
{
    const test::ScopedCall owners(&SystemCalls::fchown, NoOwners);
    const test::ScopedCall list(&SystemCalls::flistxattr, NoAttributeList);
    const test::ScopedCall set(&SystemCalls::fsetxattr, NoAttributeSet);
    for (const int err : {ENOSYS, EOPNOTSUPP}) {
        SCOPED_TRACE(err);
        g_notKeptHere = err;
        const std::string original = put(Damaged());
        view.answers = {true};
        scanner.RepairTableHeader(table);
        EXPECT_TRUE(view.failed.empty()) << view.failures()[0];
        EXPECT_EQ(test::ReadFile(table), test::RepairedTable());
        EXPECT_EQ(test::ReadFile(backup), original);
        view.failed.clear();
    }
    EXPECT_EQ(view.repaired.size(), 2u);
}

// The damaged bytes go back; the backup, named before the write, stays.
TEST_F(TableRepairTest, FailedHeaderWriteRestoresTheDamagedHeader)
{
    const std::string original = put(Damaged());
    host.writeFailsWith = 101;
    view.answers = {true};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.failures(), std::vector<std::string>{"Ошибка: EInOutError Disk full Под именем ORDERS.$$$ "
                                                        "сохранена копия базы данных до восстановления."});
    expectUntouched(original);
    EXPECT_EQ(view.recorded, std::vector<std::string>{backup});
    EXPECT_EQ(test::ReadFile(backup), original);
}

// The lock goes before the view hears of the repair (the window's
// "исправлена" box): a program waiting for the table need not wait for the
// user's OK.
TEST_F(TableRepairTest, TheLockIsReleasedBeforeTheRepairIsTold)
{
    put(Damaged());
    bool lockedWhenTold = true;
    view.onRepaired = [&](const std::string&) {
        const int other = ::open(table.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        lockedWhenTold = ::flock(other, LOCK_EX | LOCK_NB) != 0;
        ::close(other);
    };
    view.answers = {true};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.repaired.size(), 1u);
    EXPECT_FALSE(lockedWhenTold);
}

// A report that takes nothing confirms a damaged verdict with a second
// look; a table that changed in between is being written: in use, not
// damaged.
TEST_F(TableRepairTest, AReportSeesATableBeingWrittenAsInUse)
{
    put(Damaged());
    TableScanner report(state, journal, view, view, host, test::ReportPolicy());
    TableSpec grown = Damaged();
    grown.records = 11;
    host.beforeSecondLook = [&] { test::WriteFile(table, test::TableBytes(grown)); };
    report.RepairTableHeader(table);
    EXPECT_TRUE(view.judged.empty());
    ASSERT_EQ(view.failed.size(), 1u);
    EXPECT_EQ(view.failed[0].second, "Ошибка: EInOutError I/O error 32");
    EXPECT_EQ(host.writeOpens, 0);

    // Unchanged between the two looks: damaged, and this user may not
    // write it.
    host.beforeSecondLook = nullptr;
    put(Damaged());
    ASSERT_EQ(::chmod(table.c_str(), 0444), 0);
    report.RepairTableHeader(table);
    ASSERT_EQ(view.judged.size(), 1u);
    EXPECT_TRUE(view.judged[0].second.damaged);
    EXPECT_FALSE(view.judged[0].second.writable);
    EXPECT_EQ(host.writeOpens, 0);
}

// A table repaired twice has one backup, the later one, named once.
TEST_F(TableRepairTest, TwoRepairsOfOneTableAreOneJournalLine)
{
    put(Damaged());
    view.answers = {true, true};
    scanner.RepairTableHeader(table);
    TableSpec again = Damaged();
    again.headerCount = 99;
    const std::string second = put(again);
    scanner.RepairTableHeader(table);
    EXPECT_EQ(journal, Journal{backup});
    EXPECT_EQ(test::ReadFile(backup), second);
    EXPECT_EQ(view.repaired.size(), 2u);
}

}  // namespace
}  // namespace pelmark
