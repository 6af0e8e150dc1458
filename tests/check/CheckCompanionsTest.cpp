// What else a crash leaves behind, as pelmark-check reports it: the index
// files of a damaged table, and memo files whose next free block lies
// inside them. The memo files are written by an independent library
// (Debian's python3-dbf) and then given the pointer each case needs.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"
#include "check/ForeignWriters.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace pelmark::test {
namespace {

// A table with a memo field and five memos, by python3-dbf: "db3" writes a
// dBASE III table with a .dbt, "fp" a FoxPro table with a .fpt.
void WriteMemoTable(const std::string& folder, const std::string& stem, const std::string& type)
{
    const std::string arguments = "'" + stem + ".dbf' " + type;
    ASSERT_EQ(RunDbfScript(folder,
                           "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type=sys.argv[2])\n"
                           "t.open(mode=dbf.READ_WRITE)\n"
                           "for i in range(5):\n"
                           "    t.append(('n%d' % i, 'memo text number %d ' % i * 20))\n"
                           "t.close()\n",
                           arguments),
              0)
        << arguments;
}

// The memo file's next free block, as its format keeps it.
void SetNextFreeBlock(const std::string& memo, uint32_t next, bool bigEndian)
{
    std::string bytes = ReadFile(memo);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(next >> (bigEndian ? 24 - 8 * i : 8 * i));
    WriteFile(memo, bytes);
}

uint32_t BlocksBySize(const std::string& memo, uint32_t blockSize)
{
    return static_cast<uint32_t>((ReadFile(memo).size() + blockSize - 1) / blockSize);
}

class CompanionFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;

    void SetUp() override
    {
        if (!PythonDbfThere())
            GTEST_SKIP() << "python3-dbf is missing (scripts/setup.sh installs it)";
    }
    CheckOutput run(std::vector<std::string> args)
    {
        return RunCheck({std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    }
};

std::string MemoLine(const std::string& memo, uint64_t next, uint64_t bySize)
{
    return memo + " — мемо-файл: следующий свободный блок " + std::to_string(next) + ", по размеру файла " +
           std::to_string(bySize) + " — новые записи затрут старые";
}

TEST_F(CompanionFilesTest, MemoPointersBehindAtAndBeyondTheEnd)
{
    WriteMemoTable(dir.path(), "behind3", "db3");
    WriteMemoTable(dir.path(), "beyond3", "db3");
    WriteMemoTable(dir.path(), "behindfp", "fp");
    WriteMemoTable(dir.path(), "atfp", "fp");
    // dBASE III: blocks of 512; FoxPro: the library's 64-byte blocks.
    const uint32_t dbtBlocks = BlocksBySize(dir / "behind3.dbt", 512);
    SetNextFreeBlock(dir / "behind3.dbt", dbtBlocks - 2, false);
    SetNextFreeBlock(dir / "beyond3.dbt", BlocksBySize(dir / "beyond3.dbt", 512) + 5, false);
    const std::string fpt = ReadFile(dir / "behindfp.fpt");
    const uint32_t fptBlockSize = static_cast<unsigned char>(fpt[6]) << 8 | static_cast<unsigned char>(fpt[7]);
    const uint32_t fptBlocks = BlocksBySize(dir / "behindfp.fpt", fptBlockSize);
    SetNextFreeBlock(dir / "behindfp.fpt", fptBlocks - 1, true);
    // Exactly at the end: the file padded to whole blocks.
    std::string at = ReadFile(dir / "atfp.fpt");
    at.resize(static_cast<size_t>(BlocksBySize(dir / "atfp.fpt", fptBlockSize)) * fptBlockSize, '\0');
    WriteFile(dir / "atfp.fpt", at);
    SetNextFreeBlock(dir / "atfp.fpt", BlocksBySize(dir / "atfp.fpt", fptBlockSize), true);

    const CheckOutput r = run({dir.path()});
    std::vector<std::string> lines = Lines(r.out);
    std::sort(lines.begin(), lines.end() - 1);  // in the walk's order: the folder's
    EXPECT_EQ(lines, (std::vector<std::string>{MemoLine(dir / "behind3.dbt", dbtBlocks - 2, dbtBlocks),
                                               MemoLine(dir / "behindfp.fpt", fptBlocks - 1, fptBlocks),
                                               SummaryLine(4, 0, 0, 0, 0) + ", мемо-файлов с ошибкой: 2"}))
        << r.out;
    EXPECT_EQ(r.status, 4);

    const CheckOutput j = run({"--json", dir.path()});
    lines = Lines(j.out);
    ASSERT_EQ(lines.size(), 3u) << j.out;
    const auto fox = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.find("behindfp.fpt") != std::string::npos; });
    ASSERT_NE(fox, lines.end());
    const auto memo = ParseFlatObject(*fox);
    ASSERT_TRUE(memo) << *fox;
    EXPECT_EQ(memo->at("type"), "memo");
    EXPECT_EQ(memo->at("path"), dir / "behindfp.fpt");
    EXPECT_EQ(memo->at("table"), dir / "behindfp.dbf");
    EXPECT_EQ(memo->at("kind"), "fpt");
    EXPECT_EQ(memo->at("verdict"), "damaged");
    EXPECT_EQ(memo->at("next_free_block"), std::to_string(fptBlocks - 1));
    EXPECT_EQ(memo->at("block_size"), std::to_string(fptBlockSize));
    EXPECT_EQ(ParseFlatObject(lines.back())->at("memo_damaged"), "2");
}

// A dBASE IV memo file, whose block size is in its header: built by hand,
// for both versions of a dBASE IV table with memo. A pointer at the end by
// the header's block size is healthy, not "repaired" with 512.
TEST_F(CompanionFilesTest, DBaseFourBlockSizeComesFromTheHeader)
{
    for (const unsigned char version : {0x7B, 0x8B}) {
        SCOPED_TRACE(static_cast<int>(version));
        TempDir own;
        TableSpec spec = Layout(3, 3);
        spec.version = version;
        WriteFile(own / "NOTES.DBF", TableBytes(spec));
        std::string dbt(1000, 'm');
        for (size_t i = 0; i < 32; ++i)
            dbt[i] = 0;
        dbt[0] = 10;    // next free block 10
        dbt[20] = 64;   // blocks of 64 bytes: 640 < 1000
        WriteFile(own / "NOTES.DBT", dbt);
        const CheckOutput r = run({own.path()});
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{MemoLine(own / "NOTES.DBT", 10, 16),
                                                          SummaryLine(1, 0, 0, 0, 0) + ", мемо-файлов с ошибкой: 1"}));
        // Blocks of 1024: block 3 lies beyond the end of 3000 bytes, where
        // 512-byte blocks would put it inside.
        std::string large(3000, 'm');
        std::fill(large.begin(), large.begin() + 32, '\0');
        large[0] = 3;
        large[21] = 4;
        WriteFile(own / "NOTES.DBT", large);
        EXPECT_EQ(run({"--repair", "--yes", own.path()}).status, 0);
        EXPECT_EQ(ReadFile(own / "NOTES.DBT"), large);
    }
}

// A link or a FIFO named like a memo file is never opened: its target may
// be anyone's file, and a FIFO would hang the read. It is named, and is no
// error and no damage.
TEST_F(CompanionFilesTest, AMemoFileThatIsNoPlainFileIsNamedNotOpened)
{
    WriteFile(dir / "A.DBF", TableBytes(Layout(3, 3)));
    WriteFile(dir / "target", std::string(600, 'm'));
    Must(::symlink((dir / "target").c_str(), (dir / "A.DBT").c_str()), "symlink");
    WriteFile(dir / "B.DBF", TableBytes(Layout(3, 3)));
    Must(::mkfifo((dir / "B.FPT").c_str(), 0644), "mkfifo");
    const CheckOutput r = run({"--repair", "--yes", dir.path()});
    std::vector<std::string> lines = Lines(r.out);
    std::sort(lines.begin(), lines.end() - 1);
    const std::string told = " — мемо-файл не обычный файл (ссылка, FIFO), не проверен";
    EXPECT_EQ(lines, (std::vector<std::string>{dir / "A.DBT" + told, dir / "B.FPT" + told,
                                               SummaryLine(2, 0, 0, 0, 0) + ", восстановлено: 0"}))
        << r.out;
    EXPECT_EQ(r.status, 0);

    const CheckOutput j = run({"--json", dir.path()});
    const auto memo = ParseFlatObject(Lines(j.out).front());
    ASSERT_TRUE(memo) << j.out;
    EXPECT_EQ(memo->at("type"), "memo");
    EXPECT_EQ(memo->at("verdict"), "not_regular");
}

TEST_F(CompanionFilesTest, AHeaderThatCannotBeReadIsSaidSo)
{
    WriteMemoTable(dir.path(), "zero", "fp");
    std::string fpt = ReadFile(dir / "zero.fpt");
    fpt[6] = fpt[7] = 0;  // block size 0
    WriteFile(dir / "zero.fpt", fpt);
    WriteMemoTable(dir.path(), "short", "fp");
    WriteFile(dir / "short.fpt", "\x00\x00\x00");  // shorter than its header

    const CheckOutput r = run({dir.path()});
    std::vector<std::string> lines = Lines(r.out);
    std::sort(lines.begin(), lines.end() - 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         dir / "short.fpt" + " — мемо-файл: заголовок не читается (заголовок короче 8 байт)",
                         dir / "zero.fpt" + " — мемо-файл: заголовок не читается (размер блока 0)",
                         SummaryLine(2, 0, 0, 0, 0) + ", мемо-файлов с ошибкой: 2"}));
    EXPECT_EQ(r.status, 4);

    // In JSON too, each error with its code; a repair asks nothing of them.
    const CheckOutput j = run({"--json", "--repair", "--yes", dir.path()});
    std::vector<std::string> codes;
    for (const std::string& line : Lines(j.out))
        if (const auto o = ParseFlatObject(line); o && o->at("type") == "memo")
            codes.push_back(o->at("error") + " " + o->at("error_code"));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"заголовок короче 8 байт unusable_header",
                                               "размер блока 0 unusable_header"}))
        << j.out;
    EXPECT_EQ(ReadFile(dir / "zero.fpt"), fpt);
}

// The index files beside a damaged table, in any letter case, named after
// it; with --repair the summary says how many need rebuilding.
TEST_F(CompanionFilesTest, IndexFilesOfADamagedTable)
{
    WriteTables(dir.path(), {{"ORDERS.DBF", Layout(12, 10), kRepairable}, {"OK.DBF", Layout(3, 3), nullptr}});
    for (const char* name : {"orders.cdx", "Orders.NTX", "ORDERS.BAK", "ORDERS2.NTX", "OK.CDX"})
        WriteFile(dir / name, "index");
    WriteMemoTable(dir.path(), "orders", "db3");
    ::unlink((dir / "orders.dbf").c_str());  // only its memo file stays, healthy, beside ORDERS.DBF

    const CheckOutput r = run({dir.path()});
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{JudgedLine(dir / "ORDERS.DBF", 12, 10, kRepairable),
                                        "  индексы: Orders.NTX, orders.cdx", SummaryLine(2, 1, 1, 0, 0)}));

    const CheckOutput j = run({"--json", dir.path()});
    const auto table = ParseFlatObject(Lines(j.out).at(0));
    ASSERT_TRUE(table) << j.out;
    EXPECT_EQ(table->at("indexes"), R"([{"name":"Orders.NTX","kind":"ntx"},{"name":"orders.cdx","kind":"cdx"}])");
    EXPECT_EQ(table->at("memos"), R"([{"name":"orders.dbt","kind":"dbt"}])");
    EXPECT_EQ(table->at("structural_index"), "true");

    const CheckOutput repaired = run({"--repair", "--yes", dir.path()});
    EXPECT_EQ(Lines(repaired.out).back(),
              SummaryLine(2, 1, 1, 0, 0) + ", восстановлено: 1, индексов перестроить: 2");
}

// What python3-dbf itself makes of the tables after a repair: every memo
// that was there reads back, and a memo it then appends overwrites none of
// them. Without the repair the append lands on the last memos.
bool MemosSurviveAnAppend(const std::string& folder, const std::string& table)
{
    return RunDbfScript(folder,
                        "t = dbf.Table(sys.argv[1])\n"
                        "t.open(mode=dbf.READ_WRITE)\n"
                        "want = ['memo text number %d ' % i * 20 for i in range(5)]\n"
                        "if [r.note.strip() for r in t] != [w.strip() for w in want]: sys.exit(1)\n"
                        "t.append(('new', 'a memo written after the repair ' * 30))\n"
                        "t.close()\n"
                        "t.open(mode=dbf.READ_ONLY)\n"
                        "got = [r.note.strip() for r in t]\n"
                        "sys.exit(0 if got[:5] == [w.strip() for w in want] and got[5].startswith('a memo') else 2)\n",
                        "'" + table + "'") == 0;
}

std::string RepairedMemoLine(const std::string& memo, uint64_t next, uint64_t bySize)
{
    return memo + " — мемо-файл: следующий свободный блок " + std::to_string(next) + ", по размеру файла " +
           std::to_string(bySize) + " — мемо-файл восстановлен, копия: " + memo + ".$$$";
}

// A table and its memo file damaged by one crash: both repaired in one walk
// by --repair --yes, the memo file to exactly the bytes the rule gives, its
// backup byte for byte what it was, named in REPORT.TXT.
TEST_F(CompanionFilesTest, MemoFilesAreRepairedAndKeepTheirMemos)
{
    WriteMemoTable(dir.path(), "clients", "db3");
    WriteMemoTable(dir.path(), "orders", "fp");
    const uint32_t dbtBlocks = BlocksBySize(dir / "clients.dbt", 512);
    SetNextFreeBlock(dir / "clients.dbt", dbtBlocks - 2, false);
    const std::string fpt = ReadFile(dir / "orders.fpt");
    const uint32_t fptBlockSize = static_cast<unsigned char>(fpt[6]) << 8 | static_cast<unsigned char>(fpt[7]);
    const uint32_t fptBlocks = BlocksBySize(dir / "orders.fpt", fptBlockSize);
    SetNextFreeBlock(dir / "orders.fpt", fptBlocks - 3, true);
    // The crash that left the memo file so often left the table's count
    // wrong too.
    std::string table = ReadFile(dir / "clients.dbf");
    table[4] = static_cast<char>(table[4] + 2);
    WriteFile(dir / "clients.dbf", table);
    const std::string dbtBefore = ReadFile(dir / "clients.dbt"), fptBefore = ReadFile(dir / "orders.fpt");

    const CheckOutput r = run({"--repair", "--yes", "-j", "1", dir.path()});
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        RepairedMemoLine(dir / "clients.dbt", dbtBlocks - 2, dbtBlocks)),
              lines.end())
        << r.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        RepairedMemoLine(dir / "orders.fpt", fptBlocks - 3, fptBlocks)),
              lines.end())
        << r.out;
    EXPECT_NE(lines.back().find(", восстановлено: 1, мемо-файлов восстановлено: 2"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "clients.dbt.$$$"), dbtBefore);
    EXPECT_EQ(ReadFile(dir / "orders.fpt.$$$"), fptBefore);
    const std::string dbtAfter = WithLittleEndian(dbtBefore, 0, dbtBlocks);
    EXPECT_EQ(ReadFile(dir / "clients.dbt"), dbtAfter);
    const std::string report = ReadFile(reports / "REPORT.TXT");
    EXPECT_NE(report.find(dir / "clients.dbt.$$$\r\n"), std::string::npos);
    EXPECT_NE(report.find(dir / "orders.fpt.$$$\r\n"), std::string::npos);

    EXPECT_TRUE(MemosSurviveAnAppend(dir.path(), "clients.dbf"));
    EXPECT_TRUE(MemosSurviveAnAppend(dir.path(), "orders.dbf"));

    // JSON says so too; a report-only run afterwards finds nothing.
    TempDir again;
    WriteMemoTable(again.path(), "notes", "fp");
    SetNextFreeBlock(again / "notes.fpt", BlocksBySize(again / "notes.fpt", fptBlockSize) - 1, true);
    const CheckOutput j = run({"--repair", "--yes", "--json", again.path()});
    const auto memo = ParseFlatObject(Lines(j.out).at(0));
    ASSERT_TRUE(memo) << j.out;
    EXPECT_EQ(memo->at("verdict"), "repaired");
    EXPECT_EQ(memo->at("backup"), again / "notes.fpt.$$$");
    EXPECT_EQ(ParseFlatObject(Lines(j.out).back())->at("memo_repaired"), "1");
    EXPECT_EQ(Lines(run({again.path()}).out).back(), SummaryLine(1, 0, 0, 0, 0));
}

// The proof that this matters: python3-dbf appending to a memo file whose
// next free block lies inside it writes over the last memos.
TEST_F(CompanionFilesTest, WithoutTheRepairAnAppendOverwritesMemos)
{
    WriteMemoTable(dir.path(), "clients", "db3");
    SetNextFreeBlock(dir / "clients.dbt", BlocksBySize(dir / "clients.dbt", 512) - 2, false);
    EXPECT_FALSE(MemosSurviveAnAppend(dir.path(), "clients.dbf"));
}

}  // namespace
}  // namespace pelmark::test
