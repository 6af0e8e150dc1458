// pelmark-check counts records, not bytes: a tail of zero bytes is no
// records, old records past an end marker at the count are not live ones,
// a lost table is named, and a shapefile's table is told its shape count.
// Tables by other writers (python3-dbf, shapelib) are read back by them and
// by GDAL after each repair, where those are installed.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"
#include "check/ForeignWriters.h"

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace pelmark::test {
namespace {

// 16-byte records after a 97-byte header.
TableSpec Small(uint32_t headerCount, uint32_t records, bool endMarker = true)
{
    TableSpec spec;
    spec.recordLength = 16;
    spec.headerCount = headerCount;
    spec.records = records;
    spec.endMarker = endMarker;
    return spec;
}

std::string Zeros(size_t bytes)
{
    return std::string(bytes, '\0');
}

class RecordsNotBytes : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;

    CheckOutput run(std::vector<std::string> args)
    {
        return RunCheck({std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    }
    // The finding lines sorted (the walk's order is the folder's), then the
    // summary.
    static std::vector<std::string> SortedLines(const CheckOutput& r)
    {
        std::vector<std::string> lines = Lines(r.out);
        std::sort(lines.begin(), lines.end() - 1);
        return lines;
    }
};

TEST_F(RecordsNotBytes, TailsAndLostTablesAreToldAsTheyAre)
{
    WriteFile(dir / "ZEROTAIL.DBF", TableBytes(Small(5, 5, false)) + Zeros(48));
    WriteFile(dir / "COUNTED.DBF", TableBytes(Small(8, 5, false)) + Zeros(48) + "\x1A");
    WriteFile(dir / "LEFTOVER.DBF", TableBytes(Small(5, 5)) + std::string(100, 'o'));
    WriteFile(dir / "EMPTY.DBF", "");
    WriteFile(dir / "ZEROS.DBF", Zeros(4096));
    WriteFile(dir / "SPARSE.DBF", "");
    Must(::truncate((dir / "SPARSE.DBF").c_str(), 8 << 20), "truncate");  // a hole the size of the file
    WriteFile(dir / "NOTZERO.DBF", std::string("\0abc", 4) + Zeros(100));

    const CheckOutput r = run({dir.path()});
    EXPECT_EQ(SortedLines(r),
              (std::vector<std::string>{
                  dir / "COUNTED.DBF — записей в заголовке: 8, фактически: 5, записей из нулевых байтов в конце "
                        "файла: 3 — " + kRepairable,
                  dir / "EMPTY.DBF — файл пуст, таблица потеряна",
                  dir / "LEFTOVER.DBF — записей в заголовке: 5, фактически: 5, байт после маркера конца (не учтены): 100 "
                        "— исправна",
                  dir / "SPARSE.DBF — файл заполнен нулевыми байтами, таблица потеряна",
                  dir / "ZEROS.DBF — файл заполнен нулевыми байтами, таблица потеряна",
                  dir / "ZEROTAIL.DBF — записей в заголовке: 5, фактически: 5, записей из нулевых байтов в конце "
                        "файла: 3 — исправна",
                  SummaryLine(7, 4, 1, 0, 0, 3),
              }))
        << r.out;
    EXPECT_EQ(r.status, 4);  // damage left: the counted zeros, the lost tables; no bit for the notices

    const CheckOutput j = run({"--json", dir.path()});
    std::map<std::string, FlatObject> byName;
    for (const std::string& line : Lines(j.out))
        if (const auto object = ParseFlatObject(line); object && object->count("path"))
            byName[object->at("path").substr(dir.path().size() + 1)] = *object;
    EXPECT_EQ(byName["ZEROTAIL.DBF"].at("verdict"), "healthy");
    EXPECT_EQ(byName["ZEROTAIL.DBF"].at("zero_records"), "3");
    EXPECT_EQ(byName["COUNTED.DBF"].at("verdict"), "repairable");
    EXPECT_EQ(byName["COUNTED.DBF"].at("actual_count"), "5");
    EXPECT_EQ(byName["LEFTOVER.DBF"].at("after_end_marker"), "100");
    EXPECT_EQ(byName["EMPTY.DBF"].at("verdict"), "empty");
    EXPECT_EQ(byName["ZEROS.DBF"].at("verdict"), "zero_filled");
    EXPECT_EQ(byName.count("NOTZERO.DBF"), 0u);

    // Only the counted zeros are repaired; the zero bytes stay beyond the
    // count, for the program's next records to overwrite.
    const std::string counted = ReadFile(dir / "COUNTED.DBF");
    EXPECT_EQ(run({"--repair", "--yes", dir.path()}).status, 5);
    std::string repaired = WithLittleEndian(counted, 4, 5);
    repaired[28] = 0;
    EXPECT_EQ(ReadFile(dir / "COUNTED.DBF"), repaired);
    EXPECT_EQ(ReadFile(dir / "ZEROS.DBF"), Zeros(4096));
    EXPECT_EQ(ReadFile(dir / "LEFTOVER.DBF"), TableBytes(Small(5, 5)) + std::string(100, 'o'));
}

// Tables by python3-dbf (dBASE III, FoxPro, Visual FoxPro, each with its
// memo file): healthy, they raise nothing. A crash that grew the file by
// three records whose data never reached the disk leaves zeros from the
// old end marker on: with the header's count as it was, a notice; with the
// count written, a repair after which python3-dbf and GDAL read the five
// rows and no null one.
TEST_F(RecordsNotBytes, ZeroTailsOfEveryWritersTables)
{
    if (!PythonDbfThere())
        GTEST_SKIP() << "python3-dbf is missing (scripts/setup.sh installs it)";
    for (const char* type : {"db3", "fp", "vfp"}) {
        SCOPED_TRACE(type);
        TempDir own;
        ASSERT_EQ(RunDbfScript(own.path(),
                               "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type=sys.argv[2])\n"
                               "t.open(mode=dbf.READ_WRITE)\n"
                               "for i in range(5):\n"
                               "    t.append(('n%d' % i, 'memo %d' % i))\n"
                               "t.close()\n",
                               std::string("T.dbf ") + type),
                  0);
        EXPECT_EQ(Lines(run({own.path()}).out).size(), 1u);  // the summary alone

        const std::string healthy = ReadFile(own / "T.dbf");
        const uint16_t recordLength = static_cast<uint16_t>(static_cast<unsigned char>(healthy[10]) |
                                                            static_cast<unsigned char>(healthy[11]) << 8);
        // Without the marker, where the writer put one (FoxPro's puts none).
        const bool marked = healthy.back() == '\x1A';
        const std::string records = healthy.substr(0, healthy.size() - (marked ? 1 : 0));
        const std::string zeros = Zeros(3u * recordLength + 1);
        WriteFile(own / "T.dbf", records + zeros);
        const CheckOutput notice = run({own.path()});
        EXPECT_EQ(notice.status, 0) << notice.out;
        EXPECT_NE(notice.out.find("фактически: 5, записей из нулевых байтов в конце файла: 3 — исправна"),
                  std::string::npos)
            << notice.out;

        WriteFile(own / "T.dbf", WithLittleEndian(records, 4, 8) + zeros);
        EXPECT_EQ(run({"--repair", "--yes", own.path()}).status, 1);
        EXPECT_EQ(RunDbfScript(own.path(),
                               "t = dbf.Table(sys.argv[1])\n"
                               "t.open(mode=dbf.READ_ONLY)\n"
                               "names = [r.name.strip() for r in t]\n"
                               "sys.exit(0 if names == ['n%d' % i for i in range(5)] else 1)\n",
                               "T.dbf"),
                  0);
        if (ToolThere("ogrinfo")) {
            const std::string info = CommandOutput("ogrinfo -ro -so -al '" + own / "T.dbf" + "'");
            EXPECT_NE(info.find("Feature Count: 5"), std::string::npos) << info;
        }
    }
}

// A shapefile of five points by shapelib's tools, and its table.
void WriteShapefile(const std::string& folder, int shapes, int records)
{
    std::string commands = "cd '" + folder + "' && shpcreate pts point && dbfcreate pts -n id 5 0";
    for (int i = 1; i <= shapes; ++i)
        commands += " && shpadd pts " + std::to_string(i) + " " + std::to_string(i);
    for (int i = 1; i <= records; ++i)
        commands += " && dbfadd pts " + std::to_string(i);
    ASSERT_EQ(std::system((commands + " >/dev/null 2>&1").c_str()), 0) << commands;
}

// The shape count of a shapefile's table is told wherever its counts are,
// and a healthy table it disagrees with is a notice. The .shx and the .shp
// are never written.
TEST_F(RecordsNotBytes, AShapefilesTableIsToldItsShapeCount)
{
    if (!ToolThere("shpcreate") || !ToolThere("dbfadd"))
        GTEST_SKIP() << "shapelib's tools are missing (scripts/setup.sh installs them)";
    struct Case {
        const char* what;
        int shapes, records;
        uint32_t headerCount;  // 0: as written
        int staleLength;       // shapes the .shx header claims, 0: as written
        std::string told;      // what the line says after the path, "" for no line
        int status;
    };
    const std::vector<Case> cases = {
        {"agrees", 5, 5, 0, 0, "", 0},
        {"a count the shapes bear out", 5, 5, 7, 0,
         " — записей в заголовке: 7, фактически: 5, фигур в .shx: 5 — восстановлена, копия: ", 1},
        {"more records than shapes", 5, 6, 0, 0,
         " — записей в заголовке: 6, фактически: 6, фигур в .shx: 5 — исправна", 0},
        {"a stale length in the .shx", 5, 5, 0, 4,
         " — записей в заголовке: 5, фактически: 5, фигур в .shx: 5 (в заголовке .shx: 4) — исправна", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        WriteShapefile(own.path(), c.shapes, c.records);
        if (c.headerCount != 0)
            WriteFile(own / "pts.dbf", WithLittleEndian(ReadFile(own / "pts.dbf"), 4, c.headerCount));
        if (c.staleLength != 0) {
            std::string shx = ReadFile(own / "pts.shx");
            const uint32_t words = (100 + 8 * static_cast<uint32_t>(c.staleLength)) / 2;
            for (int i = 0; i < 4; ++i)
                shx[24 + static_cast<size_t>(i)] = static_cast<char>(words >> (24 - 8 * i));
            WriteFile(own / "pts.shx", shx);
        }
        const std::string shx = ReadFile(own / "pts.shx"), shp = ReadFile(own / "pts.shp");
        const CheckOutput r = run({"--repair", "--yes", own.path()});
        const std::vector<std::string> lines = Lines(r.out);
        if (c.told.empty()) {
            EXPECT_EQ(lines.size(), 1u) << r.out;
        } else {
            ASSERT_EQ(lines.size(), 2u) << r.out;
            EXPECT_EQ(lines[0], own / "pts.dbf" + c.told + (c.status == 1 ? own / "pts.$$$" : ""));
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(ReadFile(own / "pts.shx"), shx);
        EXPECT_EQ(ReadFile(own / "pts.shp"), shp);
        if (c.records == c.shapes && c.staleLength == 0 && ToolThere("ogrinfo")) {
            const std::string info = CommandOutput("ogrinfo -ro -so -al '" + own / "pts.dbf" + "'");
            EXPECT_NE(info.find("Feature Count: " + std::to_string(c.records)), std::string::npos) << info;
        }
    }
}

}  // namespace
}  // namespace pelmark::test
