// Memo files repaired like tables: judged after their table, asked about,
// backed up as their own name followed by ".$$$", named in the journal, and
// only then their next free block rewritten; restored from the journal.

#include "platform/OpenFolder.h"
#include "repair/journal/BackupRestore.h"
#include "repair/format/NameMatch.h"
#include "repair/kinds/CountKind.h"
#include "repair/kinds/MemoKind.h"
#include "repair/journal/ReportFile.h"
#include "repair/walk/TableScanner.h"

#include "support/ChildProcess.h"
#include "support/ScannerFixture.h"
#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace pelmark {
namespace {

using test::TableSpec;

// The three headers there are: where the next free block is, in which
// byte order, and how big a block is.
struct MemoFormat {
    const char* name;
    unsigned char tableVersion;
    const char* extension;
    uint32_t blockSize;
};

const MemoFormat kDBaseIII{"dBASE III", 0x83, "DBT", 512};
const MemoFormat kDBaseIV{"dBASE IV", 0x8B, "DBT", 64};
const MemoFormat kFoxPro{"FoxPro", 0xF5, "FPT", 64};

// A memo file of `blocks` whole blocks and `tail` bytes more, whose header
// says `next`.
std::string MemoBytes(const MemoFormat& f, uint32_t next, uint32_t blocks, uint32_t tail)
{
    std::string bytes(static_cast<size_t>(blocks) * f.blockSize + tail, '\0');
    for (size_t i = 512; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);  // the memos' text
    const bool foxPro = std::string(f.extension) == "FPT";
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(next >> (foxPro ? 24 - 8 * i : 8 * i));
    if (foxPro) {
        bytes[6] = static_cast<char>(f.blockSize >> 8);
        bytes[7] = static_cast<char>(f.blockSize);
    } else if (f.tableVersion == 0x8B) {
        bytes[20] = static_cast<char>(f.blockSize);
        bytes[21] = static_cast<char>(f.blockSize >> 8);
    }
    return bytes;
}

std::string HealthyTable(unsigned char version)
{
    TableSpec spec;
    spec.version = version;
    spec.headerCount = spec.records = 10;
    return test::TableBytes(spec);
}

LookPolicy MemoPolicy()
{
    LookPolicy policy;
    policy.wantsCompanions = true;
    return policy;
}

class MemoKindTest : public test::ScannerFixture {
protected:
    TableScanner memoScanner{state, journal, view, view, host, MemoPolicy()};

    std::string table(const std::string& name, unsigned char version)
    {
        test::WriteFile(dir / name, HealthyTable(version));
        return dir / name;
    }
};

struct PointerCase {
    const MemoFormat* format;
    int64_t behind;  // blocks the pointer lies before the end (negative: beyond it)
};

void PrintTo(const PointerCase& c, std::ostream* os)
{
    *os << c.format->name << (c.behind > 0 ? " behind " : c.behind == 0 ? " at the end" : " beyond ") << c.behind;
}

class MemoPointer : public MemoKindTest, public ::testing::WithParamInterface<PointerCase> {};

// Behind the end: asked about; Да writes the file's size in blocks, rounded
// up, in the file's own byte order, and nothing else. At or beyond the end:
// healthy, nothing asked. Restoring the backup brings the file back.
TEST_P(MemoPointer, IsRepairedToExactlyTheRulesBytes)
{
    const MemoFormat& f = *GetParam().format;
    table("CLIENTS.DBF", f.tableVersion);
    const uint32_t blocks = 20, tail = 7;  // 21 blocks by its size
    const uint32_t bySize = blocks + 1;
    const uint32_t next = static_cast<uint32_t>(bySize - GetParam().behind);
    const std::string memo = dir / (std::string("CLIENTS.") + f.extension);
    const std::string original = MemoBytes(f, next, blocks, tail);
    test::WriteFile(memo, original);
    view.memoAnswers = {true};
    memoScanner.ScanFolder(dir.path(), kTablePattern);

    if (GetParam().behind <= 0) {
        EXPECT_TRUE(view.memosAsked.empty());
        EXPECT_EQ(test::ReadFile(memo), original);
        return;
    }
    ASSERT_EQ(view.memosAsked.size(), 1u);
    EXPECT_EQ(view.memosAsked[0].verdict.nextFreeBlock, next);
    EXPECT_EQ(view.memosAsked[0].verdict.blocksBySize, bySize);
    std::string repaired = original;
    const bool foxPro = std::string(f.extension) == "FPT";
    for (int i = 0; i < 4; ++i)
        repaired[static_cast<size_t>(i)] = static_cast<char>(bySize >> (foxPro ? 24 - 8 * i : 8 * i));
    EXPECT_EQ(test::ReadFile(memo), repaired);
    EXPECT_EQ(test::ReadFile(memo + ".$$$"), original);
    ASSERT_EQ(view.memosRepaired.size(), 1u);
    EXPECT_EQ(view.memosRepaired[0].backup, memo + ".$$$");
    EXPECT_EQ(view.recorded, std::vector<std::string>{memo + ".$$$"});
    EXPECT_EQ(journal, Journal{memo + ".$$$"});

    const RestoreResult restored = RestoreFromBackup(host, memo + ".$$$");
    EXPECT_EQ(restored.outcome, RestoreOutcome::Restored);
    EXPECT_EQ(restored.kind, &MemoKind());
    EXPECT_EQ(restored.tableName, std::string("CLIENTS.") + f.extension);
    EXPECT_EQ(test::ReadFile(memo), original);
    EXPECT_FALSE(test::PathExists(memo + ".$$$"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoPointer,
                         ::testing::Values(PointerCase{&kDBaseIII, 3}, PointerCase{&kDBaseIII, 0},
                                           PointerCase{&kDBaseIII, -5}, PointerCase{&kDBaseIV, 1},
                                           PointerCase{&kDBaseIV, 0}, PointerCase{&kFoxPro, 2},
                                           PointerCase{&kFoxPro, -1}));

// A Нет to the table is no reason to leave its memo file: it is asked about
// all the same, and Нет to it changes nothing.
TEST_F(MemoKindTest, TheMemoIsAskedAboutWhateverTheTablesAnswer)
{
    TableSpec damaged;
    damaged.version = 0x83;
    damaged.headerCount = 12;
    damaged.records = 10;
    test::WriteFile(dir / "T.DBF", test::TableBytes(damaged));
    const std::string memo = MemoBytes(kDBaseIII, 3, 8, 0);
    test::WriteFile(dir / "T.DBT", memo);
    view.answers = {false};
    view.memoAnswers = {false};
    memoScanner.ScanFolder(dir.path(), kTablePattern);
    EXPECT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.memosAsked.size(), 1u);
    EXPECT_EQ(test::ReadFile(dir / "T.DBT"), memo);
    EXPECT_FALSE(test::PathExists(dir / "T.DBT.$$$"));
    ASSERT_EQ(view.memos.size(), 1u);
    EXPECT_FALSE(view.memos[0].repaired);
}

// Memo files that refuse their repair, whoever asks: two for one table,
// and one whose backup would have a table's backup's name.
TEST_F(MemoKindTest, TwinsAreRefusedAndLeftAsTheyAre)
{
    struct Case {
        const char* what;
        std::vector<std::string> memos;  // damaged ones, beside T.DBF (or as named)
        std::vector<std::string> tables;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"two in one letter case or another", {"T.DBT", "t.dbt"}, {"T.DBF"}, "несколько мемо-файлов"},
        {".dbt beside .fpt", {"T.DBT", "T.FPT"}, {"T.DBF"}, "несколько мемо-файлов"},
        {"a table named like the memo's backup", {"CLIENTS.DBT"}, {"CLIENTS.DBF", "CLIENTS.DBT.DBF"},
         "как у базы данных CLIENTS.DBT.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir here;
        for (const std::string& name : c.tables)
            test::WriteFile(here / name, HealthyTable(0x83));
        for (const std::string& name : c.memos)
            test::WriteFile(here / name, MemoBytes(kDBaseIII, 2, 6, 0));
        view = test::FakeScanView();
        view.memoAnswers = {true, true, true};
        memoScanner.ScanFolder(here.path(), kTablePattern);
        EXPECT_TRUE(view.memosAsked.empty());
        EXPECT_EQ(view.failed.size(), 0u);
        size_t refused = 0;
        for (const test::MemoFinding& memo : view.memos)
            refused += memo.error.find(c.refusal) != std::string::npos;
        EXPECT_EQ(refused, c.memos.size());
        for (const std::string& name : c.memos)
            EXPECT_EQ(test::ReadFile(here / name), MemoBytes(kDBaseIII, 2, 6, 0)) << name;
    }
    // And the table whose backup would be the memo file's is refused too.
    test::TempDir here;
    TableSpec damaged;
    damaged.headerCount = 12;
    damaged.records = 10;
    test::WriteFile(here / "CLIENTS.DBT.DBF", test::TableBytes(damaged));
    test::WriteFile(here / "CLIENTS.DBT", MemoBytes(kDBaseIII, 2, 6, 0));
    view = test::FakeScanView();
    view.answers = {true};
    memoScanner.ScanFolder(here.path(), kTablePattern);
    ASSERT_EQ(view.failures().size(), 1u);
    EXPECT_NE(view.failures()[0].find("как у мемо-файла CLIENTS.DBT"), std::string::npos) << view.failures()[0];
    EXPECT_EQ(test::ReadFile(here / "CLIENTS.DBT.DBF"), test::TableBytes(damaged));
}

// A header that cannot be used is never asked about (it has no numbers to
// ask with): told too damaged at once, never written. A read-only memo file is not asked about. One that another
// program holds, or whose table another program holds, is not taken: code
// 32 (in use, not the check's trouble), nothing changes. A link or a FIFO
// named like a memo file is never opened, only named.
TEST_F(MemoKindTest, WhatIsNeverWritten)
{
    table("D.DBF", 0x83);
    test::WriteFile(dir / "D.DBT", MemoBytes(kDBaseIII, 2, 6, 0));
    const test::ChildLock tableLock(dir / "D.DBF", test::LockKind::FlockShared);
    table("E.DBF", 0x83);
    test::WriteFile(dir / "elsewhere", MemoBytes(kDBaseIII, 2, 6, 0));
    test::Must(::symlink((dir / "elsewhere").c_str(), (dir / "E.DBT").c_str()), "symlink");
    table("F.DBF", 0x83);
    test::Must(::mkfifo((dir / "F.FPT").c_str(), 0644), "mkfifo");
    table("A.DBF", 0x8B);
    std::string zeroBlocks = MemoBytes(kDBaseIV, 2, 6, 0);
    zeroBlocks[20] = zeroBlocks[21] = 0;
    test::WriteFile(dir / "A.DBT", zeroBlocks);
    table("B.DBF", 0x83);
    test::WriteFile(dir / "B.DBT", MemoBytes(kDBaseIII, 2, 6, 0));
    test::Must(::chmod((dir / "B.DBT").c_str(), 0444), "chmod");
    table("C.DBF", 0x83);
    test::WriteFile(dir / "C.DBT", MemoBytes(kDBaseIII, 2, 6, 0));
    const test::ChildLock lock(dir / "C.DBT", test::LockKind::FcntlWholeFile);
    view.memoAnswers = {true, true, true};
    memoScanner.ScanFolder(dir.path(), kTablePattern);

    EXPECT_EQ(view.memosAsked.size(), 0u);
    EXPECT_EQ(view.memosTooDamaged.size(), 1u);
    EXPECT_EQ(test::ReadFile(dir / "A.DBT"), zeroBlocks);
    EXPECT_EQ(test::ReadFile(dir / "B.DBT"), MemoBytes(kDBaseIII, 2, 6, 0));
    EXPECT_EQ(test::ReadFile(dir / "C.DBT"), MemoBytes(kDBaseIII, 2, 6, 0));
    std::map<std::string, test::MemoFinding> last;
    for (const test::MemoFinding& memo : view.memos)
        last[LeafPart(memo.path)] = memo;
    EXPECT_FALSE(last["B.DBT"].writable);
    EXPECT_EQ(last["C.DBT"].error, "Ошибка: EInOutError I/O error 32");
    EXPECT_EQ(last["D.DBT"].error, "Ошибка: EInOutError I/O error 32");
    EXPECT_FALSE(last["D.DBT"].operational);
    EXPECT_EQ(test::ReadFile(dir / "D.DBT"), MemoBytes(kDBaseIII, 2, 6, 0));
    for (const char* odd : {"E.DBT", "F.FPT"}) {
        EXPECT_TRUE(last[odd].notRegular) << odd;
        EXPECT_EQ(last[odd].error, "") << odd;
    }
    EXPECT_EQ(test::ReadFile(dir / "elsewhere"), MemoBytes(kDBaseIII, 2, 6, 0));
    EXPECT_TRUE(view.memosRepaired.empty());
    EXPECT_TRUE(journal.empty());
}

// A memo file's repair refused by a report that cannot take its line says
// that the memo file, not a table, is as it was.
TEST_F(MemoKindTest, ARefusedLineSaysTheMemoFileIsUnchanged)
{
    table("T.DBF", 0x83);
    test::WriteFile(dir / "T.DBT", MemoBytes(kDBaseIII, 2, 6, 0));
    view.onRecordBackup = [&](const std::string& line) {
        RecordBackupInReport("/nonexistent/REPORT.TXT", line, view.unchangedWords);
    };
    view.memoAnswers = {true};
    memoScanner.ScanFolder(dir.path(), kTablePattern);
    ASSERT_EQ(view.memos.size(), 1u);
    EXPECT_EQ(view.memos[0].error, "Ошибка: ERepairRefused Резервную копию нельзя записать в журнал "
                                   "/nonexistent/REPORT.TXT: его папки нет. Мемо-файл не изменён. Под именем "
                                   "T.DBT.$$$ сохранена копия мемо-файла до восстановления.");
    EXPECT_EQ(test::ReadFile(dir / "T.DBT"), MemoBytes(kDBaseIII, 2, 6, 0));
}

// A program appends a memo while the question is open: a next free block
// judged before the answer is never written; asked again with the new one.
TEST_F(MemoKindTest, AMemoWrittenWhileAskedIsAskedAgain)
{
    table("T.DBF", 0x83);
    test::WriteFile(dir / "T.DBT", MemoBytes(kDBaseIII, 2, 6, 0));
    bool wrote = false;
    view.onQuestion = [&] {
        if (!wrote) {
            wrote = true;
            test::WriteFile(dir / "T.DBT", MemoBytes(kDBaseIII, 2, 9, 0));  // three blocks more
        }
    };
    view.memoAnswers = {true, true};
    memoScanner.ScanFolder(dir.path(), kTablePattern);
    ASSERT_EQ(view.memosAsked.size(), 2u);
    EXPECT_EQ(view.memosAsked[0].verdict.blocksBySize, 6u);
    EXPECT_EQ(view.memosAsked[1].verdict.blocksBySize, 9u);
    EXPECT_EQ(test::ReadFile(dir / "T.DBT"), MemoBytes(kDBaseIII, 9, 9, 0));
    EXPECT_EQ(test::ReadFile(dir / "T.DBT.$$$"), MemoBytes(kDBaseIII, 2, 9, 0));
}

// An old line X.FPT.$$$ may be the backup of a table named X.FPT.DBF: with
// both X.FPT and X.FPT.DBF there, the restore does not guess.
TEST_F(MemoKindTest, ARestoreThatCouldBeEitherIsRefused)
{
    test::WriteFile(dir / "X.FPT.$$$", "a backup");
    test::WriteFile(dir / "X.FPT", "a memo file");
    test::WriteFile(dir / "X.FPT.DBF", "a table");
    try {
        RestoreFromBackup(host, dir / "X.FPT.$$$");
        FAIL();
    } catch (const RestoreError& e) {
        EXPECT_NE(e.text().find("может быть копией и мемо-файла X.FPT, и базы данных X.FPT.DBF"), std::string::npos)
            << e.text();
    }
    EXPECT_EQ(test::ReadFile(dir / "X.FPT"), "a memo file");
    EXPECT_EQ(test::ReadFile(dir / "X.FPT.DBF"), "a table");
    EXPECT_EQ(test::ReadFile(dir / "X.FPT.$$$"), "a backup");
    // With only the table there, the line is that table's backup, as it was.
    test::Must(::unlink((dir / "X.FPT").c_str()), "unlink");
    const RestoreResult r = RestoreFromBackup(host, dir / "X.FPT.$$$");
    EXPECT_EQ(r.kind, &CountKind());
    EXPECT_EQ(test::ReadFile(dir / "X.FPT.DBF"), "a backup");
}

}  // namespace
}  // namespace pelmark
