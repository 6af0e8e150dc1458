// A repair never makes a table worse: a record an append left cut short
// (its first bytes, then zeros) is no record, whatever flavour of table it
// is in; a file of zeros, a header of zeros, or records that are all zeros
// are lost, named as such and never written. Each case through the real
// pelmark-check, by its JSON line, its exit status and, repaired, its bytes.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"
#include "check/ForeignWriters.h"

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace pelmark::test {
namespace {

constexpr unsigned char kDBaseIII = 0x03, kDBaseIV = 0x8B, kFoxPro = 0xF5, kVisualFoxPro = 0x30;

// An append cut short: its deletion flag and the start of its name.
std::string Unfinished(size_t length = 11)
{
    std::string record = " Nam";
    record.resize(length, '\0');
    return record;
}

std::string ZeroRecord(size_t length = 11)
{
    return std::string(length, '\0');
}

std::vector<std::string> Plus(std::vector<std::string> records, std::initializer_list<std::string> more)
{
    records.insert(records.end(), more);
    return records;
}

struct Case {
    std::string what;
    std::string table;     // T.DBF's bytes
    std::string verdict;
    int64_t headerCount;
    int64_t actual;        // -1: no count in the line
    int64_t unfinished;    // unfinished_tail_bytes, 0: absent
    int64_t zeroRecords;   // 0: absent
    int status;            // of the report
    int64_t repairedTo;    // the count --repair --yes leaves, -1: not written at all
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const unsigned char version : {kDBaseIII, kDBaseIV, kFoxPro, kVisualFoxPro}) {
        char flavour[8];
        std::snprintf(flavour, sizeof flavour, "%02X", version);
        const std::string v = std::string(" (version ") + flavour + ")";
        cases.push_back(
            {"an unfinished record after a right count" + v,
             TypedTableBytes(version, kTextAndNumberFields, Plus(TextAndNumberRecords(20), {Unfinished()}), 20, false),
             "healthy", 20, 20, 11, 0, 0, -1});
        cases.push_back(
            {"an unfinished record and zero records inside a raised count" + v,
             TypedTableBytes(version, kTextAndNumberFields,
                             Plus(TextAndNumberRecords(20), {Unfinished(), ZeroRecord(), ZeroRecord()}), 23),
             "repairable", 23, 20, 11, 2, 4, 20});
        cases.push_back(
            {"an unfinished-looking last record of a count the size agrees with" + v,
             TypedTableBytes(version, kTextAndNumberFields, Plus(TextAndNumberRecords(20), {Unfinished()}), 21),
             "healthy", 21, 21, 11, 0, 0, -1});
        cases.push_back({"a lone deletion flag past the count" + v,
                         TypedTableBytes(version, kTextAndNumberFields,
                                         Plus(TextAndNumberRecords(20), {" " + ZeroRecord(10)}), 20, false),
                         "healthy", 20, 20, 11, 0, 0, -1});
    }
    // Zeros that begin in a binary field: the integer 0 and the _NullFlags
    // byte of a whole Visual FoxPro record.
    const std::vector<Field> vfp = {{'C', 6}, {'I', 4}, {'0', 1, 0x05}};
    std::vector<std::string> binary;
    for (int i = 0; i < 21; ++i)
        binary.push_back(" N" + std::to_string(10 + i) + "   " + std::string(5, '\0'));
    cases.push_back({"a VFP record whose binary fields end in zeros is whole",
                     TypedTableBytes(kVisualFoxPro, vfp, binary, 23), "repairable", 23, 21, 0, 0, 4, 21});
    // A writer that pads text with zeros: every record has them.
    const std::vector<Field> padded = {{'N', 4}, {'C', 6}};
    std::vector<std::string> zeroPadded;
    for (int i = 0; i < 21; ++i)
        zeroPadded.push_back(" " + std::to_string(1000 + i) + "Ann" + std::string(3, '\0'));
    cases.push_back({"a writer that pads text with zeros keeps every record",
                     TypedTableBytes(kDBaseIII, padded, zeroPadded, 22), "repairable", 22, 21, 0, 0, 4, 21});
    // Binary fields alone: no record can be told unfinished.
    cases.push_back({"only binary fields: the record rule as before",
                     TypedTableBytes(kVisualFoxPro, {{'I', 4}, {'B', 8}},
                                     {std::string(" \1\0\0\0", 5) + std::string(8, '\x40'), " " + ZeroRecord(12)}, 1),
                     "repairable", 1, 2, 0, 0, 4, 2});
    // Field lengths that do not add up to the record's (12 here, one more
    // than its fields): the rule as before, the cut record counted.
    std::vector<std::string> twelve;
    for (int i = 0; i < 20; ++i)
        twelve.push_back(TextAndNumberRecord(i) + "x");
    twelve.push_back(Unfinished(12));
    std::string notAddingUp = TypedTableBytes(kDBaseIII, kTextAndNumberFields, twelve, 20, false);
    notAddingUp[10] = 12;
    cases.push_back({"a field list that does not add up: the record rule as before", notAddingUp, "repairable", 20, 21,
                     0, 0, 4, 21});
    cases.push_back({"every record zeros",
                     TypedTableBytes(kDBaseIII, kTextAndNumberFields, {ZeroRecord(), ZeroRecord(), ZeroRecord()}, 3),
                     "records_lost", 3, 0, 0, 3, 4, -1});
    std::string headerOfZeros = TypedTableBytes(kDBaseIII, kTextAndNumberFields, TextAndNumberRecords(5), 5);
    std::memset(headerOfZeros.data(), 0, 32);
    cases.push_back({"a header of zeros", headerOfZeros, "header_lost", -1, -1, 0, 0, 4, -1});
    return cases;
}

class UnfinishedAppends : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir, reports;

    CheckOutput run(std::vector<std::string> args)
    {
        args.push_back(dir.path());
        return RunCheck({std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    }
};

TEST_P(UnfinishedAppends, AreNeverCountedAndLostFilesNeverWritten)
{
    const Case& c = GetParam();
    WriteFile(dir / "T.DBF", c.table);
    const CheckOutput report = run({"--json"});
    EXPECT_EQ(report.status, c.status) << report.out;
    const auto line = ParseFlatObject(Lines(report.out).front());
    ASSERT_TRUE(line) << report.out;
    if (c.status == 0 && c.unfinished == 0) {
        EXPECT_EQ(line->at("type"), "summary");
        return;
    }
    const std::map<std::string, std::string>& o = *line;
    EXPECT_EQ(o.at("verdict"), c.verdict);
    auto field = [&o](const char* key) { return o.count(key) ? o.at(key) : std::string("absent"); };
    EXPECT_EQ(field("header_count"), c.headerCount < 0 ? "absent" : std::to_string(c.headerCount));
    EXPECT_EQ(field("actual_count"), c.actual < 0 ? "absent" : std::to_string(c.actual));
    EXPECT_EQ(field("unfinished_tail_bytes"), c.unfinished == 0 ? "absent" : std::to_string(c.unfinished));
    EXPECT_EQ(field("zero_records"), c.zeroRecords == 0 ? "absent" : std::to_string(c.zeroRecords));

    const CheckOutput repair = run({"--repair", "--yes"});
    const std::string now = ReadFile(dir / "T.DBF");
    if (c.repairedTo == -1) {
        EXPECT_EQ(now, c.table) << "written: " << repair.out;
        EXPECT_FALSE(PathExists(dir / "T.$$$"));
    } else if (c.repairedTo >= 0) {
        EXPECT_EQ(repair.status, 1) << repair.out;
        EXPECT_EQ(CountIn(now), static_cast<uint32_t>(c.repairedTo));
        EXPECT_EQ(now.size(), c.table.size());  // the records past the count stay, for the program to overwrite
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, UnfinishedAppends, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

// A memo file of zeros has no memo left to overwrite and none to mend: lost,
// whatever its kind, and never written.
TEST(UnfinishedAppends, AMemoFileOfZerosIsLost)
{
    for (const char* memo : {"T.DBT", "T.FPT"}) {
        SCOPED_TRACE(memo);
        TempDir dir, reports;
        const unsigned char version = std::string(memo) == "T.DBT" ? 0x83 : kFoxPro;
        WriteFile(dir / "T.DBF", TypedTableBytes(version, {{'C', 6}, {'M', 10}}, {" Ann   " + std::string(10, ' ')}, 1));
        const std::string zeros(4096, '\0');
        WriteFile(dir / memo, zeros);
        const CheckOutput report =
            RunCheck({{"--json", dir.path()}, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
        EXPECT_EQ(report.status, 4) << report.out;
        const auto line = ParseFlatObject(Lines(report.out).front());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->at("type"), "memo");
        EXPECT_EQ(line->at("verdict"), "zero_filled");
        const auto summary = ParseFlatObject(Lines(report.out).back());
        EXPECT_EQ(summary->at("memo_lost"), "1");

        const CheckOutput text =
            RunCheck({{"--repair", "--yes", dir.path()}, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
        EXPECT_EQ(Lines(text.out).front(),
                  dir / memo + " — мемо-файл заполнен нулевыми байтами — мемо-записи потеряны");
        EXPECT_EQ(ReadFile(dir / memo), zeros);
        EXPECT_FALSE(PathExists(dir / (std::string(memo) + ".$$$")));
    }
}

// A report says what a repair would: a Visual FoxPro table whose counter
// would pass its largest value is beyond repair, in both runs alike.
TEST(UnfinishedAppends, ACounterThatWouldOverflowIsToldByAReport)
{
    TempDir dir, reports;
    VfpSpec spec;
    spec.counters = {{"ID", 101, 1}};
    spec.records = {{1}, {2147483647}};
    spec.headerCount = 1;
    WriteFile(dir / "T.DBF", VfpTableBytes(spec));
    const std::string line = dir / "T.DBF" + " — записей в заголовке: 1, фактически: 2 — не восстановить: "
                             "счётчик поля ID переполнится";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--repair", "--yes"}}) {
        std::vector<std::string> call = args;
        call.push_back(dir.path());
        const CheckOutput r = RunCheck({call, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
        EXPECT_EQ(r.status, 4) << r.out;
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{line, SummaryLine(1, 1, 0, 1, 0) +
                                                                    (args.empty() ? "" : ", восстановлено: 0")}));
    }
    const CheckOutput json =
        RunCheck({{"--json", dir.path()}, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    const auto o = ParseFlatObject(Lines(json.out).front());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->at("verdict"), "too_damaged");
    EXPECT_EQ(o->at("error_code"), "counter_overflow");
    EXPECT_EQ(ReadFile(dir / "T.DBF"), VfpTableBytes(spec));
}

// Zero records after a marker at the count are told once, as records.
TEST(UnfinishedAppends, ZeroRecordsAfterAMarkerAreCountedOnce)
{
    TempDir dir, reports;
    WriteFile(dir / "T.DBF",
              TypedTableBytes(kDBaseIII, kTextAndNumberFields, TextAndNumberRecords(5), 5) + std::string(2 * 11, '\0'));
    const CheckOutput r = RunCheck({{dir.path()}, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    EXPECT_EQ(Lines(r.out).front(), dir / "T.DBF" + " — записей в заголовке: 5, фактически: 5, записей из нулевых "
                                                    "байтов в конце файла: 2 — исправна");
}

// Twenty records by another writer, then what a crash in the middle of the
// next append leaves: the count written ahead (23), the record's first
// bytes, two records of zeros. Repaired, every reader sees the twenty.
struct Writer {
    const char* name;
    std::string tool;     // on PATH; empty: python3-dbf
    std::string command;  // makes T.dbf in the current folder
};

std::vector<Writer> Writers()
{
    std::string dbfadd = "dbfcreate T.dbf -s NAME 10 -n QTY 5 0";
    for (int i = 0; i < 20; ++i)
        dbfadd += " && dbfadd T.dbf n" + std::to_string(i) + " " + std::to_string(i);
    return {
        {"python3-dbf, dBASE III", "", "db3"},
        {"python3-dbf, FoxPro", "", "fp"},
        {"python3-dbf, Visual FoxPro", "", "vfp"},
        {"Perl XBase", "perl",
         "perl -MXBase -e 'my $t = XBase->create(name => \"T.dbf\", field_names => [\"NAME\", \"QTY\"], "
         "field_types => [\"C\", \"N\"], field_lengths => [10, 5], field_decimals => [0, 0]) or die; "
         "$t->set_record($_, \"n$_\", $_) for 0..19; $t->close' 2>/dev/null"},
        {"shapelib", "dbfadd", dbfadd + " >/dev/null"},
        {"GDAL", "ogr2ogr",
         "{ echo NAME,QTY; for i in $(seq 0 19); do echo n$i,$i; done; } > t.csv && "
         "ogr2ogr -f 'ESRI Shapefile' T.dbf t.csv >/dev/null 2>&1 && rm -f t.csv"},
    };
}

TEST(UnfinishedAppends, ByEveryWriterAreCutOffAndEveryReaderReadsTheWholeRecords)
{
    if (!PythonDbfThere())
        GTEST_SKIP() << "python3-dbf is missing (scripts/setup.sh installs it)";
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        if (!w.tool.empty() && !ToolThere(w.tool)) {
            std::printf("Not tried here: %s (no %s)\n", w.name, w.tool.c_str());
            continue;
        }
        TempDir dir, reports;
        if (w.tool.empty()) {
            ASSERT_EQ(RunDbfScript(dir.path(),
                                   "t = dbf.Table(sys.argv[1], 'name C(10); qty N(5,0); note M', "
                                   "dbf_type=sys.argv[2])\n"
                                   "t.open(mode=dbf.READ_WRITE)\n"
                                   "for i in range(20):\n"
                                   "    t.append(('n%d' % i, i, 'memo %d' % i))\n"
                                   "t.close()\n",
                                   std::string("T.dbf ") + w.command),
                      0);
        } else {
            ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + w.command).c_str()), 0);
        }
        const std::string whole = ReadFile(dir / "T.dbf");
        ASSERT_GT(whole.size(), 32u);
        const auto u16 = [&whole](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(whole[at]) |
                                       static_cast<unsigned char>(whole[at + 1]) << 8);
        };
        const size_t h = u16(8), r = u16(10);
        ASSERT_GE(whole.size(), h + 20 * r);
        std::string crashed = WithLittleEndian(whole.substr(0, h + 20 * r), 4, 23);
        crashed += whole.substr(h, 3) + std::string(r - 3, '\0') + std::string(2 * r, '\0');
        if (whole.size() > h + 20 * r)
            crashed += '\x1A';
        WriteFile(dir / "T.dbf", crashed);

        const CheckOutput repair =
            RunCheck({{"--repair", "--yes", dir.path()}, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
        EXPECT_EQ(repair.status, 1) << repair.out;
        EXPECT_EQ(CountIn(ReadFile(dir / "T.dbf")), 20u) << repair.out;
        EXPECT_EQ(RunDbfScript(dir.path(),
                               "t = dbf.Table(sys.argv[1])\n"
                               "t.open(mode=dbf.READ_ONLY)\n"
                               "names = [r.name.strip() for r in t]\n"
                               "sys.exit(0 if names == ['n%d' % i for i in range(20)] else 1)\n",
                               "T.dbf"),
                  0);
        if (ToolThere("ogrinfo")) {
            const std::string info = CommandOutput("ogrinfo -ro -so -al '" + dir / "T.dbf" + "'");
            EXPECT_NE(info.find("Feature Count: 20"), std::string::npos) << info;
        }
    }
}

}  // namespace
}  // namespace pelmark::test
