// A kind of damage that only the tests know, registered after the
// program's own: the window asks about it, refuses it, repairs it, names
// its backup and restores it, and pelmark-check reports and repairs it,
// with no code of either program's for it.

#include "Unit1.h"
#include "Unit2.h"

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"
#include "repair/journal/BackupRestore.h"
#include "repair/kinds/Kinds.h"
#include "support/FakeMounts.h"
#include "support/FaultyHost.h"
#include "support/SampleKind.h"
#include "support/ScriptedMessages.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pelmark {
namespace {

// The lambda runs once, during static initialization. SetUp asserts its flag, so a test fails
// instead of running without the two kinds.
const bool kRegistered = [] {
    RegisterKind(test::SampleKind());
    RegisterKind(test::SampleTableKind());
    return true;
}();

// T.DBF with a sample that can be repaired, U.DBF with one too damaged.
class SampleKindTest : public test::WindowTest {
protected:
    test::TempDir dir;
    // Members are initialized in declaration order, so dir exists before folder and reports are
    // made inside it.
    std::string folder = dir.makeDir("bases");
    // Has a trailing slash, so file names are appended directly, as in "REPORT.TXT".
    std::string reports = dir.makeDir("reports") + "/";

    void SetUp() override
    {
        ASSERT_TRUE(kRegistered);
        test::TableSpec healthy;
        // The header count matches the record count, so both tables are healthy and only the
        // sample files differ.
        healthy.headerCount = healthy.records = 10;
        test::WriteFile(folder + "/T.DBF", test::TableBytes(healthy));
        test::WriteFile(folder + "/T.SMP", test::SampleFile("BAD!"));
        test::WriteFile(folder + "/U.DBF", test::TableBytes(healthy));
        // The extra second argument is what separates U.SMP, the sample too damaged to repair,
        // from T.SMP.
        test::WriteFile(folder + "/U.SMP", test::SampleFile("BAD!", "X..."));
    }
};

TEST_F(SampleKindTest, TheWindowAsksRefusesRepairsNamesAndRestoresIt)
{
    test::ScriptedMessages messages;
    test::FakeMounts mounts;
    test::FaultyHost host;
    char program[] = "pelmark";
    char* argv[] = {program, nullptr};
    TForm1 form(1, argv, mounts, &host);
    form.setReportFolder(reports);
    // One Yes for each sample question. U's Yes ends in the "too damaged" message, not in a
    // repair.
    messages.answers = {IDYES, IDYES};
    form.state().FScanPath = folder;
    // The scan reads the path it walks from the form's state, so the path is set first.
    form.ScanChosenPath();

    std::vector<std::string> captions;
    for (const test::RecordedBox& box : messages.shown)
        captions.push_back(box.caption + ": " + box.text.substr(0, box.text.find('\r')));
    // The boxes are sorted by caption, all but the last one. The last box, the end of the run,
    // stays in its place.
    std::sort(captions.begin(), captions.end() - 1);  // the folder's order, then the end
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Образец испорчен: " + folder + "/T.SMP",
                            "Образец испорчен: " + folder + "/U.SMP",
                            "Сообщение: Образец исправлен!",
                            "Сообщение: Образец слишком сильно повреждён...",
                            "Pelmark: Проверка баз в пути: " + folder + " завершёна!",
                        }));
    EXPECT_EQ(form.state().FRestoredCount, 1);
    EXPECT_EQ(form.state().FFailedCount, 1);
    EXPECT_EQ(test::ReadFile(folder + "/T.SMP"), test::SampleFile("GOOD"));
    // The backup's name appends ".$$$" to the whole file name, extension included, and the backup
    // holds the sample as it was found.
    EXPECT_EQ(test::ReadFile(folder + "/T.SMP.$$$"), test::SampleFile("BAD!"));
    EXPECT_EQ(test::ReadFile(folder + "/U.SMP"), test::SampleFile("BAD!", "X..."));
    // The report lists each backup path, ending in CRLF.
    EXPECT_EQ(test::ReadFile(reports + "REPORT.TXT"), folder + "/T.SMP.$$$\r\n");
    EXPECT_EQ(messages.shown.back().detailLines(), (std::vector<std::string>{
                                                       "Исправлено:",
                                                       folder + "/T.SMP — образец — исправлен, копия: " + folder +
                                                           "/T.SMP.$$$",
                                                       "Осталось повреждённым:",
                                                       folder + "/U.SMP — образец — слишком сильно повреждён",
                                                   }));

    // The journal restores it in its own words.
    messages.shown.clear();
    const Journal journal = form.journal();
    TForm2 window(journal, reports, host);
    window.show();
    // Selects the journal's first and only entry; Button1 restores it.
    window.ListBox1->setCurrentRow(0);
    window.Button1->click();
    window.close();
    EXPECT_EQ(test::ReadFile(folder + "/T.SMP"), test::SampleFile("BAD!"));
    // A restore puts the backup's bytes back and removes the backup itself.
    EXPECT_FALSE(test::PathExists(folder + "/T.SMP.$$$"));
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message's lines are joined by CRLF, with a line holding a single space after the first.
    EXPECT_EQ(messages.shown[0].text,
              "Образец восстановлен из резервной копии.\r\n \r\nОбразец: T.SMP\r\nВ пути: " + folder + "/");
}

TEST_F(SampleKindTest, PelmarkCheckReportsAndRepairsIt)
{
    // The report folder reaches pelmark-check through the PELMARK_REPORT_DIR environment variable.
    test::CheckCall call{{folder}, "", {{"PELMARK_REPORT_DIR", reports}}, std::nullopt, {}};
    // Runs the build of pelmark-check named by PELMARK_CHECK_SAMPLE.
    call.program = PELMARK_CHECK_SAMPLE;
    const test::CheckOutput report = test::RunCheck(call);
    std::vector<std::string> lines = test::Lines(report.out);
    // Every line but the last summary line is sorted, so the two files' order does not matter.
    std::sort(lines.begin(), lines.end() - 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         folder + "/T.SMP — образец: повреждён",
                         folder + "/U.SMP — образец: слишком сильно повреждён",
                         test::SummaryLine(2, 0, 0, 0, 0) + ", образцов с ошибкой: 2",
                     }))
        << report.out;
    EXPECT_EQ(report.status, 4);

    const std::string metrics = reports + "pelmark.prom";
    // The same call is reused with new arguments: repair without asking, JSON lines out, and
    // gauges written to the metrics file.
    call.args = {"--repair", "--yes", "--json", "--metrics", metrics, folder};
    const test::CheckOutput repair = test::RunCheck(call);
    lines = test::Lines(repair.out);
    // Three lines: one per sample file, then the summary.
    ASSERT_EQ(lines.size(), 3u) << repair.out;
    const auto t = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("T.SMP\"") != std::string::npos; });
    ASSERT_NE(t, lines.end()) << repair.out;
    const auto sample = test::ParseFlatObject(*t);
    ASSERT_TRUE(sample) << *t;
    EXPECT_EQ(sample->at("type"), "sample");
    EXPECT_EQ(sample->at("verdict"), "repaired");
    EXPECT_EQ(sample->at("backup"), folder + "/T.SMP.$$$");
    const auto summary = test::ParseFlatObject(lines.back());
    ASSERT_TRUE(summary) << lines.back();
    // The flat parser yields every value as a string, so counts are compared as text.
    EXPECT_EQ(summary->at("sample_damaged"), "2");
    EXPECT_EQ(summary->at("sample_repaired"), "1");
    EXPECT_EQ(repair.status, 5);
    EXPECT_EQ(test::ReadFile(folder + "/T.SMP"), test::SampleFile("GOOD"));
    EXPECT_EQ(test::ReadFile(reports + "REPORT.TXT"), folder + "/T.SMP.$$$\r\n");
    // Its own gauge, and the gauges by kind that the alert rules read.
    const std::string text = test::ReadFile(metrics);
    // Each gauge line must appear whole, with its labels and value, ending in a newline.
    for (const std::string& sample : {"pelmark_sample_damaged{folder=\"" + folder + "\"} 1\n",
                                      "pelmark_files_damaged{folder=\"" + folder + "\",kind=\"sample\"} 1\n",
                                      "pelmark_files_repaired{folder=\"" + folder + "\",kind=\"sample\"} 1\n"})
        EXPECT_NE(text.find(sample), std::string::npos) << sample << text;
}

// A table damaged two ways (its count, and the sample mark in its header):
// one take, both questions in the kinds' order, one backup of the table as
// found, one journal line, both findings told; a Нет to one leaves the
// other's repair; a restore brings back the table as found, and nothing
// reads as written since.
class TwoKindsInOneTable : public SampleKindTest {
protected:
    // Ends in a slash, so the backup and report names below append directly to it.
    std::string LeafFolder() const { return dir.path() + "/two/"; }
    // Declared after dir in the base class, so dir exists by the time "two" is made inside it.
    std::string table = dir.makeDir("two") + "/W.DBF";
    std::string original;

    void SetUp() override
    {
        SampleKindTest::SetUp();
        test::TableSpec damaged;
        // Header count 12 against 10 real records is one damage. The "BAD!" written at the sample
        // offset below is the other.
        damaged.headerCount = 12;
        damaged.records = 10;
        original = test::TableBytes(damaged);
        original.replace(test::kSampleTableOffset, 4, "BAD!");
        test::WriteFile(table, original);
    }
    // Builds the bytes expected after the chosen repairs. The count repair writes 10 as a
    // little-endian value at offset 4 and zeroes byte 28; the mark repair writes "GOOD". For
    // example, (false, true) keeps the count at 12.
    std::string repairedWith(bool count, bool mark) const
    {
        std::string bytes = original;
        if (count) {
            bytes = test::WithLittleEndian(bytes, 4, 10);
            bytes[28] = 0;
        }
        if (mark)
            bytes.replace(test::kSampleTableOffset, 4, "GOOD");
        return bytes;
    }
};

TEST_F(TwoKindsInOneTable, TheWindowAsksEachAndRepairsBothUnderOneBackup)
{
    // Runs once answering Yes to the count question and once answering No. The mark is answered
    // Yes both times.
    for (const bool countToo : {true, false}) {
        SCOPED_TRACE(countToo);
        // Rewrites the table and removes the backup, so the second pass starts again from the
        // table as found.
        test::WriteFile(table, original);
        ::unlink((LeafFolder() + "W.$$$").c_str());
        test::ScriptedMessages messages;
        test::FakeMounts mounts;
        test::FaultyHost host;
        char program[] = "pelmark";
        char* argv[] = {program, nullptr};
        TForm1 form(1, argv, mounts, &host);
        form.setReportFolder(reports);
        // The count question comes first because the kinds are asked in their order.
        messages.answers = {countToo ? IDYES : IDNO, IDYES};
        form.state().FScanPath = LeafFolder();
        form.ScanChosenPath();

        std::vector<std::string> captions;
        for (const test::RecordedBox& box : messages.shown)
            captions.push_back(box.caption + ": " + box.text.substr(0, box.text.find('\r')));
        // Both questions come before either result message, since all questions are asked before
        // any repair.
        std::vector<std::string> expected = {"База данных испорчена: " + table,
                                             "Образец в таблице испорчен: " + table};
        if (countToo)
            expected.push_back("Сообщение: База данных исправлена!");
        expected.push_back("Сообщение: Образец в таблице исправлен!");
        expected.push_back("Pelmark: Проверка баз в пути: " + LeafFolder() + " завершёна!");
        EXPECT_EQ(captions, expected);
        EXPECT_EQ(test::ReadFile(table), repairedWith(countToo, true));
        // One backup holds the table as it was found, with both damages still in it.
        EXPECT_EQ(test::ReadFile(LeafFolder() + "W.$$$"), original);
        // The journal has exactly one line, the shared backup.
        EXPECT_EQ(form.journal(), Journal{LeafFolder() + "W.$$$"});

        // The restore must find the table unchanged since the repair, and the commit brings back
        // the original bytes.
        PreparedRestore restore = PrepareRestore(host, LeafFolder() + "W.$$$");
        EXPECT_FALSE(restore.tableWrittenSince());
        restore.commit();
        EXPECT_EQ(test::ReadFile(table), original);
        ::unlink((reports + "REPORT.TXT").c_str());
    }
}

TEST_F(TwoKindsInOneTable, PelmarkCheckRepairsBothUnderOneLine)
{
    test::CheckCall call{{"--repair", "--yes", "--json", LeafFolder()}, "", {{"PELMARK_REPORT_DIR", reports}},
                         std::nullopt, {}};
    call.program = PELMARK_CHECK_SAMPLE;
    const test::CheckOutput repair = test::RunCheck(call);
    const std::vector<std::string> lines = test::Lines(repair.out);
    ASSERT_EQ(lines.size(), 3u) << repair.out;
    // One JSON line per kind, in the kinds' order: the count first, then the mark. Both name the
    // same backup.
    const auto count = test::ParseFlatObject(lines[0]);
    const auto mark = test::ParseFlatObject(lines[1]);
    ASSERT_TRUE(count && mark) << repair.out;
    EXPECT_EQ(count->at("type"), "table");
    EXPECT_EQ(count->at("repaired"), "true");
    EXPECT_EQ(mark->at("type"), "sample_table");
    EXPECT_EQ(mark->at("verdict"), "repaired");
    EXPECT_EQ(count->at("backup"), LeafFolder() + "W.$$$");
    EXPECT_EQ(mark->at("backup"), LeafFolder() + "W.$$$");
    EXPECT_EQ(repair.status, 1);
    EXPECT_EQ(test::ReadFile(table), repairedWith(true, true));
    EXPECT_EQ(test::ReadFile(LeafFolder() + "W.$$$"), original);
    EXPECT_EQ(test::ReadFile(reports + "REPORT.TXT"), LeafFolder() + "W.$$$\r\n");
}

}  // namespace
}  // namespace pelmark
