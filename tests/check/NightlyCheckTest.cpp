// pelmark-check as a nightly job sees it: exit statuses that tell found,
// repaired, left and could-not-look apart; every start folder walked; file
// systems inside the tree named; --exclude; answers in either alphabet;
// --metrics read back by Prometheus' own parser; journal priorities.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace pelmark::test {
namespace {

bool Contains(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

std::string Substituted(std::string text, const std::map<std::string, std::string>& names)
{
    for (const auto& [name, value] : names)
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    return text;
}

class NightlyCheckTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;

    CheckCall call(std::vector<std::string> args, std::string input = "")
    {
        return CheckCall{std::move(args), std::move(input), {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}};
    }
};

struct StatusCase {
    const char* what;
    std::vector<TreeTable> tables;  // in {base}
    std::vector<std::string> args;  // {base}, {empty}: folders made for each case
    int status;
    std::vector<std::string> out;   // lines stdout must hold
    std::string err;                // what stderr must hold; "" for nothing at all
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.what;
}

const TreeTable kHealthy{"A.DBF", Layout(3, 3), nullptr};
const TreeTable kDamaged{"A.DBF", Layout(12, 10), kRepairable};
const TreeTable kTorn{"TORN.DBF", Layout(5, 4, 7), kTornCuttable};

const std::string kDamagedLine = JudgedLine("{base}/A.DBF", 12, 10, kRepairable);

const std::vector<StatusCase> kStatusCases = {
    {"nothing found", {kHealthy}, {"{base}"}, 0, {SummaryLine(1, 0, 0, 0, 0)}, ""},
    {"damage reported", {kDamaged}, {"{base}"}, 4, {kDamagedLine}, ""},
    {"-x is the default", {kDamaged}, {"-x", "{base}"}, 4, {kDamagedLine}, ""},
    {"repaired", {kDamaged}, {"--repair", "--yes", "{base}"}, 1, {"{base}/A.DBF", ", восстановлено: 1"}, ""},
    {"some repaired, some left", {kDamaged, kTorn}, {"--repair", "--yes", "{base}"}, 1 | 4, {", восстановлено: 1"},
     ""},
    {"a missing start folder beside a good one",
     {kDamaged},
     {"{base}/gone", "{base}"},
     4 | 8,
     {"{base}/gone — папка не прочитана — Ошибка: EInOutError File not found", kDamagedLine},
     ""},
    {"a start folder without tables", {kHealthy}, {"{empty}", "{base}"}, 8, {}, "{empty} — таблиц не найдено"},
    {"a table as the argument", {kDamaged, kTorn}, {"{base}/A.DBF"}, 4, {kDamagedLine, SummaryLine(1, 1, 1, 0, 0)}, ""},
    {"a table as the argument, repaired",
     {kDamaged},
     {"--repair", "--yes", "{base}/A.DBF"},
     1,
     {SummaryLine(1, 1, 1, 0, 0) + ", восстановлено: 1"},
     ""},
    {"a table of any name", {{"ORDERS.DAT", Layout(12, 10), kRepairable}}, {"{base}/ORDERS.DAT"}, 4,
     {JudgedLine("{base}/ORDERS.DAT", 12, 10, kRepairable)}, ""},
    {"a link given as a table", {kDamaged}, {"{link}"}, 8,
     {"{link} — Ошибка: символическая ссылка — проверяется только сама таблица"}, ""},
    {"an excluded folder", {kHealthy, {"arh/OLD.DBF", Layout(9, 3), kRepairable}}, {"--exclude", "arh", "{base}"}, 0,
     {SummaryLine(1, 0, 0, 0, 0) + ", исключено: 1"}, ""},
    {"an excluded folder's tables, any letter case",
     {kHealthy, {"arh/OLD.DBF", Layout(9, 3), kRepairable}, {"arh/NEW.DBF", Layout(2, 2), nullptr}},
     {"--exclude=ARH/*", "{base}"},
     0,
     {SummaryLine(1, 0, 0, 0, 0) + ", исключено: 2"},
     ""},
    {"an excluded table deep down",
     {kHealthy, {"x/y/Old1.dbf", Layout(9, 3), kRepairable}, {"x/y/KEEP.DBF", Layout(9, 3), kRepairable}},
     {"--exclude", "*/OLD*.DBF", "{base}"},
     4,
     {JudgedLine("{base}/x/y/KEEP.DBF", 9, 3, kRepairable), SummaryLine(2, 1, 1, 0, 0) + ", исключено: 1"},
     ""},
    {"a bare name at any depth", {kHealthy, {"sub/deeper/OLD.DBF", Layout(9, 3), kRepairable}},
     {"--exclude", "deeper", "{base}"}, 0, {SummaryLine(1, 0, 0, 0, 0) + ", исключено: 1"}, ""},
    {"./ anchors a name at the start folder",
     {kHealthy, {"arh/OLD.DBF", Layout(9, 3), kRepairable}, {"x/arh/OLD.DBF", Layout(9, 3), kRepairable}},
     {"--exclude", "./arh", "{base}"}, 4,
     {JudgedLine("{base}/x/arh/OLD.DBF", 9, 3, kRepairable), SummaryLine(2, 1, 1, 0, 0) + ", исключено: 1"}, ""},
    {"an absolute pattern", {kHealthy, {"arh/OLD.DBF", Layout(9, 3), kRepairable}},
     {"--exclude", "{base}/arh", "{base}"}, 0, {SummaryLine(1, 0, 0, 0, 0) + ", исключено: 1"}, ""},
    {"a trailing / leaves files alone, and a pattern that matched nothing is told",
     {kHealthy, {"OLD.DBF", Layout(9, 3), kRepairable}},
     {"--exclude", "OLD.DBF/", "{base}"}, 4,
     {JudgedLine("{base}/OLD.DBF", 9, 3, kRepairable)},
     "pelmark-check: шаблон --exclude «OLD.DBF/» ни с чем не совпал"},
    {"everything excluded finds no table", {{"arh/OLD.DBF", Layout(9, 3), kRepairable}},
     {"--exclude", "arh/", "{base}"}, 8, {SummaryLine(0, 0, 0, 0, 0) + ", исключено: 1"},
     "{base} — таблиц не найдено"},
    {"--exclude '*' is no silent success", {kDamaged}, {"--exclude", "*", "{base}"}, 8,
     {SummaryLine(0, 0, 0, 0, 0) + ", исключено: 1"}, "{base} — таблиц не найдено"},
    {"an --exclude-from file that cannot be read", {kDamaged}, {"--exclude-from", "{base}/no-such-list", "{base}"},
     16, {}, "no-such-list"},
    {"a metrics file that cannot be written", {kHealthy}, {"--metrics", "{base}/no/such/p.prom", "{base}"}, 8,
     {SummaryLine(1, 0, 0, 0, 0)}, "p.prom не записан"},
};

class StatusTable : public NightlyCheckTest, public ::testing::WithParamInterface<StatusCase> {};

// Each case run with the look-ahead's default and with -j 1: the same
// bytes on stdout and stderr, and the same status.
TEST_P(StatusTable, TheStatusTellsWhatWasFound)
{
    const StatusCase& c = GetParam();
    const std::string base = dir.makeDir("base");
    const std::string empty = dir.makeDir("empty");
    WriteTables(base, c.tables);
    const std::string link = dir / "LINK.DBF";
    test::Must(::symlink((base + "/A.DBF").c_str(), link.c_str()), "symlink");
    const std::map<std::string, std::string> names = {{"{base}", base}, {"{empty}", empty}, {"{link}", link}};
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(Substituted(a, names));

    const CheckOutput r = RunCheck(call(args));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& line : c.out)
        EXPECT_TRUE(Contains(r.out, Substituted(line, names))) << Substituted(line, names) << "\nin:\n" << r.out;
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_TRUE(Contains(r.err, Substituted(c.err, names))) << r.err;

    if (Contains(c.args.front(), "--repair"))
        return;  // the tables have changed
    args.insert(args.begin(), {"-j", "1"});
    const CheckOutput sequential = RunCheck(call(args));
    EXPECT_EQ(sequential.out, r.out);
    EXPECT_EQ(sequential.err, r.err);
    EXPECT_EQ(sequential.status, r.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusTable, ::testing::ValuesIn(kStatusCases));

TEST_F(NightlyCheckTest, ExcludeFromReadsOnePatternALine)
{
    const std::string base = dir.makeDir("base");
    WriteTables(base, {kDamaged, {"arh/OLD.DBF", Layout(9, 3), kRepairable}, {"x/tmp/T.DBF", Layout(9, 3), kRepairable}});
    const std::string list = dir / "exclude.list";
    WriteFile(list, "# old years\n\narh\r\n  # not a pattern either\ntmp/\nnowhere\n");

    const CheckOutput r = RunCheck(call({"--exclude-from", list, "--exclude", "A.DBF", base}));
    EXPECT_EQ(r.out, SummaryLine(0, 0, 0, 0, 0) + ", исключено: 3\n");
    EXPECT_EQ(r.err, base + " — таблиц не найдено\n"
                           "pelmark-check: шаблон --exclude «nowhere» ни с чем не совпал\n");
    EXPECT_EQ(r.status, 8);
}

// ---- file systems mounted inside the tree ----

bool CanMountInNamespace()
{
    return std::system("unshare -rm true >/dev/null 2>&1") == 0;
}

// pelmark-check run in a mount namespace of its own, where a tmpfs holding a
// damaged table is mounted at base/sub and base itself bound at base/loop.
CheckCall InNamespace(CheckCall c, const std::string& base, const std::string& damagedTable)
{
    const char* script =
        "mount -t tmpfs none \"$1/sub\" && cp \"$2\" \"$1/sub/D.DBF\" && mount --bind \"$1\" \"$1/loop\" && "
        "shift 2 && exec \"$@\"";
    c.wrapper = {"unshare", "-rm", "sh", "-c", script, "sh", base, damagedTable};
    return c;
}

TEST_F(NightlyCheckTest, FileSystemsInsideTheTreeAreNamedAndEnteredOnlyWhenAsked)
{
    if (!CanMountInNamespace())
        GTEST_SKIP() << "this machine does not let a user mount in a namespace of its own";
    const std::string base = dir.makeDir("base");
    if (base.rfind("/run/", 0) == 0)
        GTEST_SKIP() << "the system's own /run is never entered";
    dir.makeDir("base/sub");
    dir.makeDir("base/loop");
    WriteTables(base, {kHealthy});
    const std::string damaged = dir / "damaged.dbf";
    WriteFile(damaged, TableBytes(Layout(12, 10)));

    const CheckOutput stays = RunCheck(InNamespace(call({base}), base, damaged));
    std::vector<std::string> lines = Lines(stays.out);
    std::sort(lines.begin(), lines.end() - (lines.empty() ? 0 : 1));  // the folder's order, then the summary
    EXPECT_EQ(lines, (std::vector<std::string>{
                                    base + "/loop/ — другая файловая система, не проверена",
                                    base + "/sub/ — другая файловая система, не проверена",
                                    SummaryLine(1, 0, 0, 0, 0) + ", файловых систем не проверено: 2"}))
        << stays.err;
    EXPECT_EQ(stays.status, 0);  // named, not a failure

    const CheckOutput json = RunCheck(InNamespace(call({"--json", base}), base, damaged));
    bool tmpfsNamed = false;
    for (const std::string& line : Lines(json.out)) {
        const auto o = ParseFlatObject(line);
        ASSERT_TRUE(o) << line;
        if (o->at("type") == "mount_skipped" && o->at("path") == base + "/sub/")
            tmpfsNamed = o->at("fstype") == "tmpfs";
        if (o->at("type") == "summary") {
            EXPECT_EQ(o->at("mounts_skipped"), "2");
        }
    }
    EXPECT_TRUE(tmpfsNamed) << json.out;

    // Entered: the tmpfs, and the bind mount once (what lies below it in
    // the bind is base's own folders, not mounts again).
    for (const char* jobs : {"1", "8"}) {
        const CheckOutput crosses = RunCheck(InNamespace(call({"-j", jobs, "--cross-mounts", base}), base, damaged));
        EXPECT_EQ(Lines(crosses.out), (std::vector<std::string>{JudgedLine(base + "/sub/D.DBF", 12, 10, kRepairable),
                                                                SummaryLine(3, 1, 1, 0, 0)}))
            << crosses.err;
        EXPECT_EQ(crosses.status, 4);
    }
}

// ---- answers on a terminal ----

TEST_F(NightlyCheckTest, AnswersInEitherAlphabetAndLetterCase)
{
    struct Answer {
        const char* typed;
        bool repaired;
        size_t asked;  // times the question's "[y/N]" was shown
    };
    const std::vector<Answer> answers = {
        {"y\n", true, 1},     {"Y\n", true, 1},     {"yes\n", true, 1},  {"YES\n", true, 1},
        {"д\n", true, 1},     {"Д\n", true, 1},     {"да\n", true, 1},   {"ДА\n", true, 1},
        {"Да\n", true, 1},    {" да \r\n", true, 1}, {"n\n", false, 1},   {"NO\n", false, 1},
        {"н\n", false, 1},    {"Н\n", false, 1},    {"нет\n", false, 1}, {"НЕТ\n", false, 1},
        {"Нет\n", false, 1},  {"ja\nда\n", true, 2}, {"yess\nxa\nY\n", true, 3},
        {"?\n?\n?\ny\n", false, 3},  // three times not understood: no, and the y is left unread
        {"\x04", false, 1},          // end of input (Ctrl-D)
        {"\n", false, 1},            // Enter alone: the default the prompt shows, no
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(std::string("typed: ") + a.typed);
        TempDir tree;
        WriteTables(tree.path(), {kDamaged});
        const std::string original = ReadFile(tree / "A.DBF");

        const CheckOutput r = RunCheckOnTerminal(call({"--repair", tree.path()}, a.typed));

        EXPECT_EQ(ReadFile(tree / "A.DBF") != original, a.repaired);
        EXPECT_EQ(r.status, a.repaired ? 1 : 4);
        size_t shown = 0;
        for (size_t at = r.err.find("[y/N]"); at != std::string::npos; at = r.err.find("[y/N]", at + 1))
            ++shown;
        EXPECT_EQ(shown, a.asked) << r.err;
    }
}

// ---- monitoring ----

bool HasPrometheusParser()
{
    return std::system("/usr/bin/python3 -c 'import prometheus_client.parser' >/dev/null 2>&1") == 0;
}

// Every sample of a metrics file as "name folder value" lines, by the
// parser of python3-prometheus-client.
std::string ParsedSamples(const std::string& file, const std::string& scriptFolder)
{
    const std::string script = scriptFolder + "/parse.py";
    WriteFile(script,
              "import sys\n"
              "from prometheus_client.parser import text_string_to_metric_families\n"
              "text = open(sys.argv[1], encoding='utf-8').read()\n"
              "for family in text_string_to_metric_families(text):\n"
              "    for s in family.samples:\n"
              "        value = 'TIME' if s.name.endswith('_seconds') else repr(s.value)\n"
              "        kind = '{kind=' + s.labels['kind'] + '}' if 'kind' in s.labels else ''\n"
              "        print(s.name + kind, repr(s.labels['folder']), value)\n");
    const std::string out = scriptFolder + "/parsed.txt";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' > '" + out + "' 2>&1";
    if (std::system(command.c_str()) != 0)
        return "parser failed: " + ReadFile(out);
    return ReadFile(out);
}

bool HasPromtool()
{
    return std::system("command -v promtool >/dev/null 2>&1") == 0;
}

// What promtool (the node exporter's own parser) says of a metrics file;
// "" when it takes it without a word.
std::string PromtoolVerdict(const std::string& file, const std::string& scriptFolder)
{
    const std::string out = scriptFolder + "/promtool.txt";
    const std::string command = "promtool check metrics < '" + file + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    return status == 0 ? ReadFile(out) : "promtool failed: " + ReadFile(out);
}

TEST_F(NightlyCheckTest, MetricsAreReadBackByThePrometheusParser)
{
    if (!HasPrometheusParser())
        GTEST_SKIP() << "python3-prometheus-client is missing (scripts/setup.sh installs it)";
    // A folder name with what the text format must escape, and a byte that
    // is not UTF-8. (A line break in a path is refused a repair, which
    // counts as an error: two tables.) The plain folder is given as "./",
    // with a trailing "/": its series is the folder's absolute path.
    const std::string odd = dir.makeDir("q\"uo\\te\nline\xff");
    const std::string plain = dir.makeDir("plain");
    WriteTables(odd, {kDamaged, kTorn, {"ok/B.DBF", Layout(2, 2), nullptr}});
    WriteTables(plain, {kHealthy});
    TempDir exporter;
    const std::string prom = exporter / "pelmark.prom";

    CheckCall c = call({"--metrics", prom, odd, "./plain/./"});
    c.cwd = dir.path();
    const CheckOutput r = RunCheck(c);
    ASSERT_EQ(r.status, 4) << r.err;

    struct stat st {};
    ASSERT_EQ(::stat(prom.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exporter.path()), {}), 1)
        << "no temporary file is left";

    const std::string oddLabel = "'" + dir.path() + "/q\"uo\\\\te\\nline\xef\xbf\xbd'";
    const std::string plainLabel = "'" + plain + "'";
    std::string expected;
    for (const auto& [name, oddValue, plainValue] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"pelmark_tables_checked", "3.0", "1.0"},
             {"pelmark_tables_damaged", "2.0", "0.0"},  // left damaged: the torn one among them
             {"pelmark_tables_repaired", "0.0", "0.0"},
             {"pelmark_tables_too_damaged", "1.0", "0.0"},
             {"pelmark_tables_lost", "0.0", "0.0"},
             {"pelmark_memo_damaged", "0.0", "0.0"},
             {"pelmark_memo_repaired", "0.0", "0.0"},
             {"pelmark_memo_lost", "0.0", "0.0"},
             {"pelmark_fragments_cut", "0.0", "0.0"},
             {"pelmark_errors", "2.0", "0.0"},
             {"pelmark_excluded", "0.0", "0.0"},
             {"pelmark_mounts_skipped", "0.0", "0.0"},
             {"pelmark_exit_status", "4.0", "0.0"},  // the refusals are damage left, not errors of ours
             {"pelmark_last_run_timestamp_seconds", "TIME", "TIME"},
             {"pelmark_run_duration_seconds", "TIME", "TIME"},
             // The same outcomes by kind, after every series of the form above.
             {"pelmark_files_damaged{kind=table}", "2.0", "0.0"},
             {"pelmark_files_damaged{kind=memo}", "0.0", "0.0"},
             {"pelmark_files_damaged{kind=fragment}", "0.0", "0.0"},
             {"pelmark_files_repaired{kind=table}", "0.0", "0.0"},
             {"pelmark_files_repaired{kind=memo}", "0.0", "0.0"},
             {"pelmark_files_repaired{kind=fragment}", "0.0", "0.0"},
             {"pelmark_files_lost{kind=table}", "0.0", "0.0"},
             {"pelmark_files_lost{kind=memo}", "0.0", "0.0"},
             {"pelmark_files_lost{kind=fragment}", "0.0", "0.0"}}) {
        expected += name + " " + oddLabel + " " + oddValue + "\n";
        expected += name + " " + plainLabel + " " + plainValue + "\n";
    }
    EXPECT_EQ(ParsedSamples(prom, exporter.path()), expected);

    // Counts are integers, seconds to the millisecond.
    const std::string text = ReadFile(prom);
    EXPECT_TRUE(Contains(text, "pelmark_tables_checked{folder=\"" + plain + "\"} 1\n")) << text;
    const size_t duration = text.find("pelmark_run_duration_seconds{folder=\"" + plain + "\"} ");
    ASSERT_NE(duration, std::string::npos);
    const std::string seconds = text.substr(text.find("} ", duration) + 2, text.find('\n', duration) - text.find("} ", duration) - 2);
    EXPECT_EQ(seconds.size() - seconds.find('.'), 4u) << seconds;

    if (!HasPromtool())
        GTEST_SKIP() << "promtool is missing (scripts/setup.sh installs prometheus)";
    EXPECT_EQ(PromtoolVerdict(prom, exporter.path()), "");
}

// The documented alert must stay quiet after a clean repair: a table and its
// memo file repaired leave nothing counted as damaged, and are counted as
// repaired, on each kind's own gauge and on the gauges by kind.
TEST_F(NightlyCheckTest, ACleanRepairLeavesNoDamageInTheMetrics)
{
    const std::string base = dir.makeDir("base");
    TableSpec memoTable = Layout(12, 10);
    memoTable.version = 0x83;  // dBASE III with memo
    WriteFile(base + "/T.DBF", TableBytes(memoTable));
    WriteFile(base + "/T.DBT", DBaseMemoFile(3, 6));  // the next free block inside the file
    TempDir exporter;
    const std::string prom = exporter / "pelmark.prom";

    const CheckOutput r = RunCheck(call({"--repair", "--yes", "--metrics", prom, base}));
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const std::string text = ReadFile(prom);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"pelmark_tables_damaged", "0"},
             {"pelmark_tables_repaired", "1"},
             {"pelmark_memo_damaged", "0"},
             {"pelmark_memo_repaired", "1"},
             {"pelmark_errors", "0"},
             {"pelmark_exit_status", "1"}})
        EXPECT_TRUE(Contains(text, name + "{folder=\"" + base + "\"} " + value + "\n")) << name << "\n" << text;
    for (const auto& [name, kind, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"pelmark_files_damaged", "table", "0"},
             {"pelmark_files_damaged", "memo", "0"},
             {"pelmark_files_repaired", "table", "1"},
             {"pelmark_files_repaired", "memo", "1"}})
        EXPECT_TRUE(Contains(text, name + "{folder=\"" + base + "\",kind=\"" + kind + "\"} " + value + "\n"))
            << name << " " << kind << "\n" << text;
}

// Under systemd, lines to the journal carry their priority, so
// `journalctl -p warning` shows damage and errors and not the rest.
TEST_F(NightlyCheckTest, LinesToTheJournalCarryTheirPriority)
{
    const std::string base = dir.makeDir("base");
    const std::string empty = dir.makeDir("empty");
    WriteTables(base, {kDamaged, {"sub/S.DBF", Layout(3, 3), nullptr}});
    CheckCall c = call({empty, base + "/gone", base});
    c.stdoutIsJournal = true;

    const CheckOutput r = RunCheck(c);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "<3>" + base + "/gone — папка не прочитана — Ошибка: EInOutError File not found",
                                "<4>" + JudgedLine(base + "/A.DBF", 12, 10, kRepairable),
                                "<6>" + SummaryLine(2, 1, 1, 0, 1)}));
    EXPECT_EQ(r.err, empty + " — таблиц не найдено\n");  // stderr is not the journal here
    EXPECT_EQ(r.status, 4 | 8);

    c.stdoutIsJournal = false;
    EXPECT_FALSE(Contains(RunCheck(c).out, "<4>"));
}

}  // namespace
}  // namespace pelmark::test
