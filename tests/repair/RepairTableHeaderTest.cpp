/*
 * Tests RepairTableHeader, which compares a table's header record count with the whole records its
 * size holds and asks before changing anything. On a yes it copies the table to a backup, rewrites
 * the header, counts the repair and journals the backup path. The fixture's view plays back queued
 * answers and records every box and plain message. The host injects copy, delete and write
 * failures, and the state keeps the restored and failed counters. Refusals, locks, read-only
 * files, non-tables and failures must leave the table bytes as they were.
 */
#include "repair/ScanState.h"
#include "repair/TableScanner.h"

#include "support/ChildProcess.h"
#include "support/ScannerFixture.h"
#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelmark {
namespace {

using test::TableSpec;

// 598 bytes ending in 1A that hold 10 records; the header says 12.
TableSpec Damaged()
{
    TableSpec s;
    // The header's 12 against the 10 real records is the mismatch the first question quotes.
    s.headerCount = 12;
    s.records = 10;
    return s;
}

class RepairTest : public test::ScannerFixture {
protected:
    // The backup sits beside the table under the same name with a $$$ extension; the tests look
    // for it there.
    std::string table = dir / "ORDERS.DBF";
    std::string backup = dir / "ORDERS.$$$";

    // Returns the written bytes so a test can compare the file after the run with what it held
    // before.
    std::string put(const TableSpec& spec)
    {
        const std::string bytes = test::TableBytes(spec);
        test::WriteFile(table, bytes);
        return bytes;
    }
    // Checks only the file, the restored counter, the journal and the shown restored counts, so
    // callers check boxes and the failed counter themselves.
    void expectUntouched(const std::string& original)
    {
        EXPECT_EQ(test::ReadFile(table), original);
        EXPECT_EQ(state.FRestoredCount, 0);
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(view.restoredShown.empty());
    }
};

// The yes path shows two warning boxes in order: the question quoting both counts, then an Ok
// confirmation. Afterwards the file matches the fixed repaired bytes, and the backup holds the
// damaged original.
TEST_F(RepairTest, YesBacksUpThenRewritesCountAndFlags)
{
    const std::string original = put(Damaged());
    ASSERT_EQ(original.size(), 598u);
    view.answers = {IDYES};
    scanner.RepairTableHeader(table);

    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[0].text, table +
                                      "\r\n \r\nКоличество записей в заголовке: 12\r\n"
                                      "Количество записей фактически: 10\r\n \r\nВосстановить базу данных?");
    EXPECT_EQ(view.boxes[0].caption, "База данных испорчена");
    EXPECT_EQ(view.boxes[0].icon, MsgIcon::Warning);
    EXPECT_EQ(view.boxes[1].text, "База данных исправлена!");
    EXPECT_EQ(view.boxes[1].caption, "Сообщение");
    EXPECT_EQ(view.boxes[1].icon, MsgIcon::Warning);
    EXPECT_EQ(view.boxes[1].buttons, MsgButtons::Ok);

    // The generated damaged table equals the fixed sample, so the repaired sample is a fair
    // expectation.
    EXPECT_EQ(original, test::DamagedTable());
    EXPECT_EQ(test::ReadFile(table), test::RepairedTable());
    EXPECT_EQ(test::ReadFile(backup), original);
    EXPECT_EQ(state.FRestoredCount, 1);
    EXPECT_EQ(view.restoredShown, std::vector<int32_t>{1});
    EXPECT_EQ(journal, Journal{backup});
    EXPECT_TRUE(view.plainMessages.empty());
}

// A no answer ends the run after the single question, before any backup is made.
TEST_F(RepairTest, NoChangesNothing)
{
    const std::string original = put(Damaged());
    view.answers = {IDNO};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.boxes.size(), 1u);
    expectUntouched(original);
    EXPECT_FALSE(test::PathExists(backup));
}

// 6212 bytes are 161 header bytes, 121 records of 50 bytes and the end byte, so the counts agree
// and nothing is asked.
TEST_F(RepairTest, HealthyTableIsNotQuestioned)
{
    TableSpec healthy;
    healthy.headerCount = healthy.records = 121;
    healthy.headerLength = 161;
    const std::string original = put(healthy);
    ASSERT_EQ(original.size(), 6212u);
    scanner.RepairTableHeader(table);
    EXPECT_TRUE(view.boxes.empty());
    expectUntouched(original);
}

// Seven stray bytes leave a partial record, so after the yes the second box is an error, the
// failure is counted once and no backup is made.
TEST_F(RepairTest, TornRecordIsTooBadlyDamaged)
{
    TableSpec torn = Damaged();
    torn.tornBytes = 7;
    const std::string original = put(torn);
    view.answers = {IDYES};
    scanner.RepairTableHeader(table);
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[1].text, "База слишком сильно повреждена...");
    EXPECT_EQ(view.boxes[1].icon, MsgIcon::Error);
    EXPECT_EQ(state.FFailedCount, 1);
    EXPECT_EQ(view.failedShown, std::vector<int32_t>{1});
    expectUntouched(original);
    EXPECT_FALSE(test::PathExists(backup));
}

// Cutting the file at 300 bytes inside a 400-byte header makes the actual count negative. The
// question still shows it, but the repair refuses and the bytes stay.
TEST_F(RepairTest, NegativeCountIsNeverWritten)
{
    TableSpec beyond;
    beyond.headerLength = 400;
    beyond.headerCount = 3;
    const std::string original = put(beyond);
    test::WriteFile(table, original.substr(0, 300));  // the file ends inside its header
    view.answers = {IDYES};
    scanner.RepairTableHeader(table);
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_NE(view.boxes[0].text.find("фактически: -"), std::string::npos);
    EXPECT_EQ(view.boxes[1].text, "База слишком сильно повреждена...");
    EXPECT_EQ(state.FFailedCount, 1);
    EXPECT_EQ(test::ReadFile(table), original.substr(0, 300));
}

// A leftover backup is replaced by a fresh copy of the table, not kept.
TEST_F(RepairTest, StaleBackupIsReplaced)
{
    const std::string original = put(Damaged());
    test::WriteFile(backup, "stale");
    view.answers = {IDYES};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(test::ReadFile(backup), original);
    EXPECT_EQ(state.FRestoredCount, 1);
}

// A read-only table gets neither a question nor a message.
TEST_F(RepairTest, ReadOnlyTableIsPassedOverInSilence)
{
    const std::string original = put(Damaged());
    ::chmod(table.c_str(), 0444);
    scanner.RepairTableHeader(table);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(view.plainMessages.empty());
    expectUntouched(original);
}

// A version byte the scanner does not accept makes the file no table, so it is skipped without a
// question.
TEST_F(RepairTest, NotATableIsPassedOver)
{
    TableSpec notTable = Damaged();
    notTable.version = 0x32;
    const std::string original = put(notTable);
    scanner.RepairTableHeader(table);
    EXPECT_TRUE(view.boxes.empty());
    expectUntouched(original);
}

// A shared lock held by a child process makes the scanner report an I/O error as a plain message,
// with no question.
TEST_F(RepairTest, LockedTableIsReportedAndUntouched)
{
    TableSpec healthy;
    healthy.headerCount = healthy.records = 4;
    const std::string original = put(healthy);
    test::ChildLock lock(table, test::LockKind::FlockShared);
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.plainMessages, std::vector<std::string>{"Ошибка: EInOutError I/O error 32"});
    EXPECT_TRUE(view.boxes.empty());
    expectUntouched(original);
}

// Unlike the locked table above, a locked file that is no table draws no message at all.
TEST_F(RepairTest, LockedFileThatIsNoTableStaysSilent)
{
    test::WriteFile(table, std::string(100, 'z'));  // a memo file named like a table, say
    test::ChildLock lock(table, test::LockKind::FlockExclusive);
    scanner.RepairTableHeader(table);
    EXPECT_TRUE(view.plainMessages.empty());
    EXPECT_TRUE(view.boxes.empty());
}

// A zero record length is reported as a plain division error instead of escaping
// RepairTableHeader.
TEST_F(RepairTest, RecordLengthZeroIsReportedAndTheWalkGoesOn)
{
    TableSpec zero = Damaged();
    zero.recordLength = 0;
    put(zero);
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.plainMessages, std::vector<std::string>{"Ошибка: EDivByZero Division by zero"});
}

TEST_F(RepairTest, MissingFileIsQuiet)
{
    // The attributes cannot be read: the same as read-only.
    scanner.RepairTableHeader(dir / "GONE.DBF");
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(view.plainMessages.empty());
}

// The backup must exist before the header changes: every way of not getting
// one leaves the table as it was and says why.
struct BackupFault {
    // Label printed for the case by PrintTo.
    const char* what;
    // Error code the host's copy returns; 0 lets the copy succeed.
    int copyCode;
    // Errno the host's delete of the stale backup fails with; 0 lets it succeed.
    int deleteErrno;
    // Whether a stale backup is written first, so the delete is reached.
    bool staleBackup;
    // The one plain message the run must show.
    const char* message;
};

void PrintTo(const BackupFault& c, std::ostream* os)
{
    *os << c.what;
}

class BackupFailure : public RepairTest, public ::testing::WithParamInterface<BackupFault> {};

// Every case answers yes, so the question is the only box, and the failed backup leaves nothing
// changed.
TEST_P(BackupFailure, LeavesTheTableUntouched)
{
    const BackupFault& f = GetParam();
    const std::string original = put(Damaged());
    if (f.staleBackup)
        test::WriteFile(backup, "stale");
    host.copyFailsWith = f.copyCode;
    host.deleteFailsWith = f.deleteErrno;
    view.answers = {IDYES};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.plainMessages, std::vector<std::string>{f.message});
    EXPECT_EQ(view.boxes.size(), 1u);  // the question only
    expectUntouched(original);
}

// The copy fails with code 112, the copy fails with code 5 (shown as access denied), or the stale
// backup cannot be deleted (EACCES).
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFailure,
    ::testing::Values(BackupFault{"disk full", 112, 0, false, "Ошибка: EInOutError I/O error 112"},
                      BackupFault{"denied", 5, 0, false, "Ошибка: EInOutError File access denied"},
                      BackupFault{"stale backup cannot go", 0, EACCES, true,
                                  "Ошибка: EInOutError File access denied"}));

// The header write fails after the backup is made. The damaged header stays, and the backup is
// removed again, so no copy is left over.
TEST_F(RepairTest, FailedHeaderWriteRestoresTheDamagedHeader)
{
    const std::string original = put(Damaged());
    host.writeFailsWith = 101;
    view.answers = {IDYES};
    scanner.RepairTableHeader(table);
    EXPECT_EQ(view.plainMessages, std::vector<std::string>{"Ошибка: EInOutError Disk full"});
    expectUntouched(original);
    EXPECT_FALSE(test::PathExists(backup));  // the table is as it was: no copy left over
}

// The second repair, with a header count of 99, appends a second journal line for the same backup
// path and brings the restored count to 2.
TEST_F(RepairTest, TwoRepairsOfOneTableAreTwoJournalLines)
{
    put(Damaged());
    view.answers = {IDYES, IDYES};
    scanner.RepairTableHeader(table);
    TableSpec again = Damaged();
    again.headerCount = 99;
    put(again);
    scanner.RepairTableHeader(table);
    EXPECT_EQ(journal, (Journal{backup, backup}));
    EXPECT_EQ(state.FRestoredCount, 2);
}

}  // namespace
}  // namespace pelmark
