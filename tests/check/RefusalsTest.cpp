// What pelmark-check tells of a table it will not or cannot repair: in
// words that name the real reason, and in JSON with a code a script can
// branch on.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"

#include "support/ChildProcess.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace pelmark::test {
namespace {

class RefusalsTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;

    CheckCall call(std::vector<std::string> args)
    {
        return CheckCall{std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}};
    }
};

bool Contains(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

// Path (or, for a walk error, the folder it stopped at) -> error_code.
std::map<std::string, std::string> CodesOf(const std::string& jsonLines)
{
    std::map<std::string, std::string> codes;
    for (const std::string& line : Lines(jsonLines)) {
        const auto o = ParseFlatObject(line);
        if (!o || o->count("error_code") == 0)
            continue;
        codes[o->count("path") ? o->at("path") : o->at("at")] = o->at("error_code");
    }
    return codes;
}

// One run meets each kind of refusal; its text lines and its JSON lines
// tell the same tables apart.
TEST_F(RefusalsTest, EachRefusalNamesItsReasonAndCode)
{
    const std::string root = dir.makeDir("tree");
    WriteTables(root, {{"ORDERS.DBF", Layout(12, 10), kRepairable},
                       {"twins/A.DBF", Layout(12, 10), kRepairable},
                       {"twins/a.dbf", Layout(12, 10), kRepairable},
                       {"new\nline.dbf", Layout(12, 10), kRepairable},
                       {"RO.DBF", Layout(12, 10), kRepairable},
                       {kLockedName, Layout(12, 10), kRepairable}});
    const std::string fox = dir.makeDir("fox");  // not walked: only its FOX file is named
    WriteTables(fox, {{"ORDERS.DBF", Layout(12, 10), kRepairable}, {"ORDERS.FOX", Layout(12, 10), kRepairable}});
    test::Must(::chmod((root + "/RO.DBF").c_str(), 0444), "chmod");
    ChildLock lock(root + "/" + kLockedName, LockKind::FlockExclusive);
    const std::string notATable = dir / "notes.txt";
    WriteFile(notATable, "not a table\n");
    const std::vector<std::string> args = {"--repair", "--yes", root, fox + "/ORDERS.FOX", notATable, dir / "gone"};

    const CheckOutput text = RunCheck(call(args));
    const std::string refused = JudgedLine("", 12, 10, kRepairable);
    for (const std::string& line : {
             root + "/RO.DBF" + refused + ", помечена только для чтения; снимите пометку (chmod u+w), чтобы восстановить",
             fox + "/ORDERS.FOX" + refused + " — Ошибка: ERepairRefused Резервная копия базы данных ORDERS.FOX "
                 "получила бы имя ORDERS.$$$, как у базы данных ORDERS.DBF. База данных не изменена.",
             notATable + " — не таблица dBASE",
             dir / "gone" + " — папка не прочитана — Ошибка: EInOutError File not found",
         })
        EXPECT_TRUE(Contains(text.out, line + "\n")) << line << "\nin:\n" << text.out;
    EXPECT_TRUE(Contains(text.out, "восстановлено: 1\n")) << "ORDERS.DBF alone";
    EXPECT_EQ(text.status, 1 | 4 | 8);

    test::Must(::chmod((root + "/RO.DBF").c_str(), 0644), "chmod");
    test::Must(::chmod((root + "/RO.DBF").c_str(), 0444), "chmod");
    const CheckOutput json = RunCheck(call([&] {
        std::vector<std::string> a = args;
        a.insert(a.begin(), "--json");
        return a;
    }()));
    const std::map<std::string, std::string> expected = {
        {root + "/new\nline.dbf", "line_break"},
        {root + "/twins/A.DBF", "twin"},
        {root + "/twins/a.dbf", "twin"},
        {root + "/" + kLockedName, "in_use"},
        {fox + "/ORDERS.FOX", "twin"},
        {notATable, "not_a_table"},
        {dir / "gone", "not_found"},
    };
    EXPECT_EQ(CodesOf(json.out), expected) << json.out;
    bool sawMark = false;
    for (const std::string& line : Lines(json.out)) {
        const auto o = ParseFlatObject(line);
        ASSERT_TRUE(o) << line;
        if (o->count("path") && o->at("path") == root + "/RO.DBF") {
            sawMark = true;
            EXPECT_EQ(o->at("read_only_mark"), "true");
            EXPECT_EQ(o->at("writable"), ::geteuid() == 0 ? "true" : "false") << "root may write, the mark stops it";
        }
    }
    EXPECT_TRUE(sawMark) << json.out;
    EXPECT_EQ(json.status, 4 | 8);
}

}  // namespace
}  // namespace pelmark::test
