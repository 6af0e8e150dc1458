// pelmark-check without --repair: what it says about a tree, how it ends,
// and that it changes nothing.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"
#include "Version.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pelmark::test {
namespace {

// The user the child runs as when the test itself runs as root, so that file modes apply to it.
constexpr uid_t kNobody = 65534;

class CheckOutputTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;
    // Declared after dir so that dir exists before the mixed tree is built in it.
    std::string root = BuildMixedTree(dir);

    CheckOutput run(std::vector<std::string> args)
    {
        // Pointing the report folder at a private, empty directory lets a test check that no
        // report was written; no user change is asked.
        return RunCheck({std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    }
};

// Judging only reads: a table another program holds is judged like any
// other, and nothing is locked, written or asked; a damaged one is told as
// open elsewhere.
TEST_F(CheckOutputTest, ReportsEachTableThatNeedsAttentionAndChangesNothing)
{
    // The lock is held by another process for the whole test, so the check sees the table as open
    // elsewhere.
    ChildLock lock(root + "/" + kLockedName, LockKind::FlockExclusive);
    // Taken with the lock already held and compared after the run, so any write, rename or added
    // file made by the check fails the test.
    const auto before = Snapshot(root);

    const CheckOutput r = run({root});

    std::vector<std::string> expected;
    // Tables with no verdict are healthy and must not get a line of their own.
    for (const TreeTable& t : MixedTables()) {
        if (t.verdict != nullptr)
            expected.push_back(JudgedLine(root + "/" + t.relative, t.layout.headerCount, t.layout.records, t.verdict));
    }
    // Another program has it open: said beside the verdict, which stands.
    expected.push_back(JudgedLine(root + "/" + kLockedName, 9, 6, kRepairable) + ", открыта другой программой");
    // The summary must be the last line; the table lines are compared after sorting, so their
    // order is not asserted.
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), SummaryLine(kMixedChecked, 5, 4, 1, 0));
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(r.status, 4);  // damage left
    EXPECT_EQ(r.err, "");  // not a terminal: no progress, nothing else
    EXPECT_EQ(Snapshot(root), before);
    EXPECT_FALSE(PathExists(reports / "REPORT.TXT"));
}

TEST_F(CheckOutputTest, JsonLinesCarryTheFactsAndTheSameCounts)
{
    // A shared lock this time; in_use must still come out true.
    ChildLock lock(root + "/" + kLockedName, LockKind::FlockShared);
    const CheckOutput r = run({"--json", root});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(IsUtf8(r.out));

    // Keyed by path, so a table reported twice would keep only its last object, and the count
    // check at the end would not catch it.
    std::map<std::string, FlatObject> tables;
    std::vector<FlatObject> summaries;
    for (const std::string& line : Lines(r.out)) {
        const auto o = ParseFlatObject(line);
        ASSERT_TRUE(o) << line;
        if (o->at("type") == "table")
            tables[o->at("path")] = *o;
        else if (o->at("type") == "summary")
            summaries.push_back(*o);
        else
            ADD_FAILURE() << line;
    }

    for (const TreeTable& t : MixedTables()) {
        const std::string path = root + "/" + t.relative;
        if (t.verdict == nullptr) {
            EXPECT_EQ(tables.count(path), 0u) << path;
            continue;
        }
        ASSERT_EQ(tables.count(path), 1u) << path;
        const FlatObject& o = tables[path];
        // HasVerdict picks which of the two JSON verdict words the table must carry.
        EXPECT_EQ(o.at("verdict"), HasVerdict(t, kRepairable) ? "repairable" : "too_damaged") << path;
        EXPECT_EQ(o.at("header_count"), std::to_string(t.layout.headerCount)) << path;
        EXPECT_EQ(o.at("actual_count"), std::to_string(t.layout.records)) << path;
        EXPECT_EQ(o.at("rest"), std::to_string(t.layout.tornBytes)) << path;
        EXPECT_EQ(o.at("size"), std::to_string(TableBytes(t.layout).size())) << path;
        // Without --repair, no table object may carry a repaired key.
        EXPECT_EQ(o.count("repaired"), 0u) << "no repair was possible";
    }
    // The values below are header facts of ORDERS.DBF as the mixed tree writes it.
    const FlatObject& orders = tables[root + "/ORDERS.DBF"];
    // Whether another program has it open, beside the verdict, asked only of
    // damaged tables.
    EXPECT_EQ(orders.at("in_use"), "false");
    EXPECT_EQ(tables[root + "/" + kLockedName].at("in_use"), "true");
    EXPECT_EQ(orders.at("version"), "3");
    EXPECT_EQ(orders.at("header_length"), "97");
    EXPECT_EQ(orders.at("record_length"), "50");
    EXPECT_EQ(orders.at("end_marker"), "true");
    EXPECT_EQ(orders.at("flags"), "1");

    const FlatObject& locked = tables[root + "/" + kLockedName];
    EXPECT_EQ(locked.at("verdict"), "repairable");
    EXPECT_EQ(locked.at("writable"), "true");
    EXPECT_EQ(locked.count("error"), 0u);

    ASSERT_EQ(summaries.size(), 1u);
    // The summary is JSON too, not a trailing text line.
    EXPECT_EQ(Lines(r.out).back().front(), '{');
    const FlatObject expected = {{"type", "summary"}, {"checked", std::to_string(kMixedChecked)},
                                 {"damaged", "5"},     {"repairable", "4"},
                                 {"too_damaged", "1"}, {"lost", "0"},   {"errors", "0"},
                                 {"repaired", "0"},    {"memo_damaged", "0"}, {"memo_lost", "0"},
                                 {"memo_repaired", "0"}, {"fragment_damaged", "0"}, {"fragment_lost", "0"},
                                 {"fragment_repaired", "0"},
                                 {"indexes_to_rebuild", "0"}, {"mounts_skipped", "0"},
                                 {"excluded", "0"},    {"empty_folders", "0"},
                                 {"interrupted", "false"}};
    FlatObject summary = summaries.front();
    EXPECT_EQ(summary["exit_status"], std::to_string(r.status));
    EXPECT_EQ(summary["version"], PELMARK_VERSION);
    EXPECT_TRUE(std::regex_match(summary["started"], std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << summary["started"];
    EXPECT_TRUE(std::regex_match(summary["duration_seconds"], std::regex(R"(\d+\.\d{3})")))
        << summary["duration_seconds"];
    // The fields that change between runs are checked by form above and then removed, so any extra
    // or missing summary key fails the exact match.
    for (const char* varies : {"exit_status", "version", "started", "duration_seconds"})
        summary.erase(varies);
    EXPECT_EQ(summary, expected);
    // One object per damaged table, matching damaged = 5 in the summary.
    EXPECT_EQ(tables.size(), 5u);
}

TEST_F(CheckOutputTest, HealthyTreeSaysSoAndExitsZero)
{
    TempDir clean;
    // Two healthy tables, one in a subfolder with a lowercase extension and one with no records;
    // both are counted as checked and neither gets a line.
    WriteTables(clean.path(), {{"A.DBF", Layout(3, 3), nullptr}, {"x/B.dbf", Layout(0, 0), nullptr}});
    const CheckOutput r = run({clean.path()});
    EXPECT_EQ(r.out, SummaryLine(2, 0, 0, 0, 0) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CheckOutputTest, UsageErrorsExitSixteenBeforeAnyWalk)
{
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"--json"},
        {"--frobnicate", root},
        {"--yes", root},
        {"--exclude", "/", root},
        {root, "--metrics"},
        {"-j", "0", root},
    };
    for (const auto& args : calls) {
        const CheckOutput r = run(args);
        const std::string shown = args.empty() ? "(none)" : args.front();
        EXPECT_EQ(r.status, 16) << shown;
        EXPECT_EQ(r.out, "") << shown;
        // A prefix test: rfind anchored at 0 matches only at the start of stderr.
        EXPECT_EQ(r.err.rfind("pelmark-check: ", 0), 0u) << shown << ": " << r.err;
    }
}

TEST_F(CheckOutputTest, HelpAndVersion)
{
    const CheckOutput version = run({"--version"});
    EXPECT_EQ(version.out, std::string("pelmark-check ") + PELMARK_VERSION + "\n");
    EXPECT_EQ(version.status, 0);

    const CheckOutput help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* word : {"--repair", "--yes", "--json", "_base64", "REPORT.TXT", "--exclude-from", "error_code",
                             "exit_status", "[y/N]", "не таблица dBASE", "chmod u+w"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // A terminal of 80 columns shows every line whole. Columns are
    // characters: each one's UTF-8 lead byte is counted, its continuation
    // bytes (10xxxxxx) are not.
    for (const std::string& line : Lines(help.out)) {
        // Example: "не" is four bytes but two lead bytes, so it counts as two columns.
        const auto columns =
            std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        EXPECT_LE(columns, 80) << line;
    }
}

// A table this user cannot read is not "checked and fine": its probe's
// error is the table's own line and counts as an error; the walk goes on.
TEST_F(CheckOutputTest, ATableThatCannotBeReadIsAnErrorAndTheWalkGoesOn)
{
    TempDir trees;
    // The folder must be searchable by other users, so that when the test runs as root, kNobody
    // can reach the tables inside it.
    test::Must(::chmod(trees.path().c_str(), 0755), "chmod");
    const std::string bad = trees.makeDir("bad");
    const std::string good = trees.makeDir("good");
    WriteTables(bad, {{"SECRET.DBF", Layout(12, 10), nullptr}});
    WriteTables(good, {{"ORDERS.DBF", Layout(12, 10), kRepairable}});
    // Owner may write but not read, so the probe's open for reading is refused.
    test::Must(::chmod((bad + "/SECRET.DBF").c_str(), 0200), "chmod");
    std::optional<uid_t> user;
    // Root would ignore the 0200 mode; handing both tables to kNobody and running as it makes the
    // refusal real.
    if (::geteuid() == 0) {
        // Root reads anything; the unprivileged user that owns the tables does not.
        user = kNobody;
        for (const std::string& p : {bad + "/SECRET.DBF", good + "/ORDERS.DBF"})
            ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }

    // No report directory is set here, and ExecCheck drops any inherited one.
    const CheckOutput text = RunCheck({{bad, good}, "", {}, user, {}});
    // Not sorted: the lines must follow the order of the arguments, bad before good.
    const std::vector<std::string> expected = {
        bad + "/SECRET.DBF — Ошибка: EInOutError File access denied",
        JudgedLine(good + "/ORDERS.DBF", 12, 10, kRepairable),
        SummaryLine(2, 1, 1, 0, 1),
    };
    EXPECT_EQ(Lines(text.out), expected);
    EXPECT_EQ(text.status, 4 | 8);  // damage left, and a table not read
    EXPECT_EQ(text.err, "");

    const CheckOutput json = RunCheck({{"--json", bad, good}, "", {}, user, {}});
    const auto first = ParseFlatObject(Lines(json.out).at(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->at("verdict"), "error");
    EXPECT_EQ(first->at("error"), "Ошибка: EInOutError File access denied");
    // The trailing comma proves errors is 1 exactly and not the first digit of a larger count.
    EXPECT_NE(Lines(json.out).back().find("\"errors\":1,"), std::string::npos);
}

// Names are bytes: text lines escape control characters so that a table
// stays one line, and JSON gives every path back exactly.
TEST_F(CheckOutputTest, EveryPathSurvivesJsonAndStaysOneTextLine)
{
    TempDir names;
    const std::vector<std::string> leaves = {
        "plain.dbf",
        "кириллица.dbf",
        "quote\"back\\slash.dbf",
        "new\nline.dbf",
        "tab\tesc\x1b[31m.dbf",
        "latin1-\xe9t\xe9.dbf",
        "overlong-\xc0\xaf.dbf",
        "surrogate-\xed\xa0\x80.dbf",
        "cut-\xe2\x82.dbf",
        "a\\x0Ab.dbf",    // prints as the next one did before backslashes were escaped
        "a\nb.dbf",
        "csi-\xc2\x9b" "31m.dbf",
    };
    std::vector<TreeTable> tables;
    for (const std::string& leaf : leaves)
        tables.push_back({leaf, Layout(12, 10), kRepairable});
    WriteTables(names.path(), tables);

    const CheckOutput json = run({"--json", names.path()});
    ASSERT_TRUE(IsUtf8(json.out));
    std::vector<std::string> seen;
    for (const std::string& line : Lines(json.out)) {
        const auto o = ParseFlatObject(line);
        ASSERT_TRUE(o) << line;
        if (o->at("type") != "table")
            continue;
        // path_base64 appears only for a path that is not valid UTF-8; the exact bytes come from
        // it, and path must then hold the lossy sequence tested below.
        if (o->count("path_base64") != 0) {
            const auto bytes = DecodeBase64(o->at("path_base64"));
            ASSERT_TRUE(bytes) << line;
            EXPECT_NE(o->at("path").find("\xEF\xBF\xBD"), std::string::npos) << line;
            seen.push_back(*bytes);
        } else {
            seen.push_back(o->at("path"));
        }
    }
    std::vector<std::string> expected;
    for (const std::string& leaf : leaves)
        expected.push_back(names.path() + "/" + leaf);
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    const CheckOutput text = run({names.path()});
    const std::vector<std::string> lines = Lines(text.out);
    // One line per table plus the summary, so no escaped name was split over lines.
    EXPECT_EQ(lines.size(), leaves.size() + 1);
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // A line break in the path: listed, and said at once that no backup of
    // it could be recorded, so it cannot be repaired.
    const std::string newline = JudgedLine(names.path() + "/new\\x0Aline.dbf", 12, 10, kRepairable);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // A prefix match: the refusal's wording after ERepairRefused is not fixed by this test.
        return line.rfind(newline + " — Ошибка: ERepairRefused ", 0) == 0;
    })) << text.out;
    EXPECT_TRUE(has(JudgedLine(names.path() + "/tab\\x09esc\\x1B[31m.dbf", 12, 10, kRepairable)));
    EXPECT_TRUE(has(JudgedLine(names.path() + "/кириллица.dbf", 12, 10, kRepairable)));
    // The literal backslash is doubled, which keeps this name apart from the escaped line break
    // above.
    EXPECT_TRUE(has(JudgedLine(names.path() + "/a\\\\x0Ab.dbf", 12, 10, kRepairable)));
    EXPECT_TRUE(has(JudgedLine(names.path() + "/csi-\\xC2\\x9B31m.dbf", 12, 10, kRepairable)));
    EXPECT_TRUE(has(JudgedLine(names.path() + "/quote\"back\\\\slash.dbf", 12, 10, kRepairable)));
    EXPECT_TRUE(has(JudgedLine(names.path() + "/latin1-\\xE9t\\xE9.dbf", 12, 10, kRepairable)));
}

}  // namespace
}  // namespace pelmark::test
