// A fragment after a table's last record, cut only on an explicit answer:
// pelmark-check --repair --cut-fragment cuts it and repairs the count under
// the same backup, --yes alone never cuts, an interactive run asks the cut
// as a question of its own (No unless answered), and only a fragment after
// whole records, where the field list confirms the record length, is ever
// offered. Afterwards every reader opens the table.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"
#include "check/ForeignWriters.h"

#include "support/ChildProcess.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelmark::test {
namespace {

// Ten whole records, then `after` (a fragment, or more), the header counting
// `count`, an end marker last.
std::string Table(uint32_t count, const std::string& after, bool fieldsAddUp = true)
{
    std::string bytes =
        TypedTableBytes(0x03, kTextAndNumberFields, TextAndNumberRecords(10), count, false) + after + "\x1A";
    if (!fieldsAddUp)
        bytes[16 + 32] = 5;  // the first field's length: the fields no longer add up
    return bytes;
}

struct Case {
    const char* what;
    std::string table;
    std::string line;      // the report's line after the path; empty: no line
    int64_t fragment;      // fragment_bytes in the JSON, 0: none
    bool cut;              // --cut-fragment cuts it
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

std::vector<Case> Cases()
{
    const std::string stale = " — записей в заголовке: 12, фактически: 10 — слишком сильно повреждена";
    return {
        {"a fragment after a stale count", Table(12, " N10  "), stale + "; отрезать обрывок: --cut-fragment", 6, true},
        {"a whole record is no fragment", Table(12, TextAndNumberRecord(10)),
         " — записей в заголовке: 12, фактически: 11 — повреждена, можно восстановить", 0, false},
        {"a fragment after zero records", Table(14, std::string(22, '\0') + " N12  "),
         " — записей в заголовке: 14, фактически: 12 — слишком сильно повреждена", 6, false},
        {"a fragment after an unfinished record", Table(13, " N" + std::string(9, '\0') + " N11  "),
         " — записей в заголовке: 13, фактически: 11 — слишком сильно повреждена", 6, false},
        {"no field list that confirms the record length", Table(12, " N10  ", false), stale, 6, false},
        {"a fragment after a right count", Table(10, " N10  "), "", 0, false},
    };
}

class FragmentCut : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir, reports;
    std::string table = dir / "T.DBF";

    CheckOutput run(std::vector<std::string> args, const std::string& input = "")
    {
        args.push_back(dir.path());
        CheckCall call{std::move(args), input, {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}};
        if (!input.empty())
            call.env["PELMARK_CHECK_ASSUME_TTY"] = "1";
        return RunCheck(call);
    }
};

TEST_P(FragmentCut, IsCutOnlyOnAnExplicitAnswer)
{
    const Case& c = GetParam();
    WriteFile(table, c.table);
    const CheckOutput report = run({});
    const std::vector<std::string> lines = Lines(report.out);
    if (c.line.empty()) {
        EXPECT_EQ(lines.size(), 1u) << report.out;  // the summary alone
    } else {
        EXPECT_EQ(lines.front(), table + c.line);
        const auto json = ParseFlatObject(Lines(run({"--json"}).out).front());
        ASSERT_TRUE(json);
        EXPECT_EQ(json->count("fragment_bytes") ? json->at("fragment_bytes") : "none",
                  c.fragment > 0 ? std::to_string(c.fragment) : "none");
    }

    // A general yes never cuts.
    run({"--repair", "--yes"});
    if (c.cut) {
        EXPECT_EQ(ReadFile(table), c.table);
        EXPECT_FALSE(PathExists(dir / "T.$$$"));
    }

    const CheckOutput cut = run({"--repair", "--yes", "--cut-fragment", "--json"});
    if (!c.cut) {
        EXPECT_EQ(ReadFile(table).size(), c.table.size()) << cut.out;
        return;
    }
    EXPECT_EQ(cut.status, 1) << cut.out;
    std::string expected = TypedTableBytes(0x03, kTextAndNumberFields, TextAndNumberRecords(10), 10, true);
    EXPECT_EQ(ReadFile(table), expected);
    EXPECT_EQ(ReadFile(dir / "T.$$$"), c.table);  // the table as found
    EXPECT_EQ(ReadFile(reports / "REPORT.TXT"), dir / "T.$$$" + "\r\n");
    std::vector<FlatObject> objects;
    for (const std::string& line : Lines(cut.out))
        objects.push_back(*ParseFlatObject(line));
    ASSERT_EQ(objects.size(), 3u) << cut.out;
    EXPECT_EQ(objects[0].at("type"), "table");
    EXPECT_EQ(objects[0].at("repaired"), "true");
    EXPECT_EQ(objects[1].at("type"), "fragment");
    EXPECT_EQ(objects[1].at("cut"), "true");
    EXPECT_EQ(objects[1].at("fragment_bytes"), "6");

    // Every reader opens it now, and reads the ten whole records.
    if (PythonDbfThere()) {
        EXPECT_EQ(RunDbfScript(dir.path(),
                               "t = dbf.Table(sys.argv[1])\n"
                               "t.open(mode=dbf.READ_ONLY)\n"
                               "sys.exit(0 if len(t) == 10 and t[9].f1.strip() == 'N9' else 1)\n",
                               "T.DBF"),
                  0);
    }
    if (ToolThere("ogrinfo")) {
        const std::string info = CommandOutput("ogrinfo -ro -so -al '" + table + "'");
        EXPECT_NE(info.find("Feature Count: 10"), std::string::npos) << info;
    }
    // pyshp reads a shapefile's table on its own, as the attribute table.
    if (std::system("/usr/bin/python3 -c 'import shapefile' >/dev/null 2>&1") == 0) {
        EXPECT_EQ(CommandOutput("/usr/bin/python3 -c 'import shapefile, sys; r = shapefile.Reader(dbf=open(sys.argv[1], "
                                "\"rb\")); print(len(r.records()), r.records()[9][0])' '" +
                                table + "'"),
                  "10 N9\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Fragments, FragmentCut, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

// Asked at a terminal, the cut is a question of its own, No unless
// answered; the count's question follows it, once the fragment is gone.
TEST_F(FragmentCut, AnInteractiveRunAsksTheCutOnItsOwn)
{
    WriteFile(table, Table(12, " N10  "));
    const CheckOutput declined = run({"--repair", "--cut-fragment"}, "\n");
    EXPECT_EQ(ReadFile(table), Table(12, " N10  "));
    EXPECT_NE(declined.err.find("Отрезать обрывок? [y/N]"), std::string::npos) << declined.err;

    const CheckOutput accepted = run({"--repair", "--cut-fragment"}, "y\ny\n");
    EXPECT_EQ(accepted.status, 1) << accepted.out << accepted.err;
    EXPECT_EQ(ReadFile(table), TypedTableBytes(0x03, kTextAndNumberFields, TextAndNumberRecords(10), 10, true));
}

// Another program has the table open: no cut, nothing written.
TEST_F(FragmentCut, AProgramThatHasTheTableOpenKeepsItWhole)
{
    WriteFile(table, Table(12, " N10  "));
    const ChildLock open(table, LockKind::NoLock);
    const CheckOutput r = run({"--repair", "--yes", "--cut-fragment"});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_EQ(ReadFile(table), Table(12, " N10  "));
    EXPECT_FALSE(PathExists(dir / "T.$$$"));
}

// Without --repair there is nothing to cut: a usage error.
TEST_F(FragmentCut, IsAnOptionOfARepair)
{
    EXPECT_EQ(run({"--cut-fragment"}).status, 16);
}

}  // namespace
}  // namespace pelmark::test
