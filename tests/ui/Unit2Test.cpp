#include "Unit1.h"
#include "Unit2.h"

#include "support/FakeMounts.h"
#include "support/ChildProcess.h"
#include "support/FaultyHost.h"
#include "support/PaintedText.h"
#include "support/ScriptedMessages.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"
#include "repair/journal/ReportFile.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace pelmark {
namespace {

using test::RecordedBox;

class JournalWindowTest : public test::WindowTest {
public:
    test::TempDir dir;
    test::ScriptedMessages messages;
    test::FaultyHost host;
    std::string reportFolder = dir.makeDir("program") + "/";
    std::string data = dir.makeDir("data");
    Journal journal;


    std::unique_ptr<TForm2> open()
    {
        auto form = std::make_unique<TForm2>(journal, reportFolder, host);
        form->show();
        return form;
    }
    std::string backup(const std::string& name, const std::string& bytes = test::DamagedTable())
    {
        test::WriteFile(data + "/" + name, bytes);
        return data + "/" + name;
    }
    // A table as its repair left it: only the count and byte 28 differ
    // from its backup.
    std::string repairedTable(const std::string& name)
    {
        test::WriteFile(data + "/" + name, test::RepairedTable());
        return data + "/" + name;
    }
};

TEST_F(JournalWindowTest, ShowsTheJournalInOrder)
{
    journal = {data + "/A.$$$", data + "/B.$$$", data + "/A.$$$"};
    auto form = open();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Журнал резервных копий испорченных файлов"));
    EXPECT_EQ(form->size(), QSize(459, 231));
    EXPECT_EQ(form->lines(), (std::vector<std::string>{data + "/A.$$$", data + "/B.$$$"}));
    form->hide();
}

// What the list's tooltip says for a row, asked as the mouse asks it.
QString ToolTipOf(QListWidget& list, int row)
{
    const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
    QHelpEvent ask(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &ask);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void HideToolTip()
{
    QToolTip::hideText();
    QElapsedTimer waited;
    waited.start();
    while (QToolTip::isVisible() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A 250-character path, the widest line and the first: cut in the middle,
// so the folder's start and the backup's name both show, and its whole
// path is its tooltip; a line that fits has none. The list keeps its
// size, its rows and its uniform item sizes, and scrolls no sideways.
TEST_F(JournalWindowTest, ALongPathShowsItsBackupsNameAndItsWholePathOnRequest)
{
    QString folder = QString::fromStdString(data) + QString::fromUtf8("/Бухгалтерия предприятия");
    const QString name = QStringLiteral("ORDERS.$$$");
    while (folder.size() + 8 + 1 + name.size() <= 250)
        folder += QString::fromUtf8("/филиал");
    folder += QString(250 - 1 - name.size() - folder.size(), QChar(0x0444));  // the last folder's name grows
    const QString path = folder + QLatin1Char('/') + name;
    ASSERT_EQ(path.size(), 250);
    journal = {path.toStdString(), data + "/A.$$$"};
    auto form = open();
    QListWidget& list = *form->ListBox1;
    QApplication::processEvents();

    EXPECT_EQ(list.geometry(), QRect(8, 8, 441, 153));
    EXPECT_TRUE(list.uniformItemSizes());
    EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).height(), 13);
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());

    const std::vector<QString> shown = test::PaintedText(*list.viewport()).lines();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].startsWith(QString::fromStdString(data))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QLatin1Char('/') + name)) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QChar(0x2026))) << shown[0].toStdString();
    EXPECT_LE(list.fontMetrics().horizontalAdvance(shown[0]), list.viewport()->width());
    EXPECT_EQ(shown[1], QString::fromStdString(data + "/A.$$$"));

    EXPECT_EQ(ToolTipOf(list, 1), QString());
    EXPECT_EQ(ToolTipOf(list, 0), path);
    HideToolTip();
    form->hide();
}

TEST_F(JournalWindowTest, RestoreReplacesTheTableAndDropsTheEntry)
{
    repairedTable("CLIENTS.DBF");
    journal = {backup("CLIENTS.$$$"), backup("OTHER.$$$")};
    auto form = open();
    form->ListBox1->setCurrentRow(0);
    form->Button1->click();
    EXPECT_EQ(test::ReadFile(data + "/CLIENTS.DBF"), test::DamagedTable());
    EXPECT_FALSE(test::PathExists(data + "/CLIENTS.$$$"));
    EXPECT_EQ(form->lines(), std::vector<std::string>{data + "/OTHER.$$$"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "База данных успешно востановлена из резервной копии.!\r\n \r\n"
                                      "База данных: CLIENTS.DBF \r\nВ пути: " + data + "/");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(journal.size(), 2u);  // only the window's list changes

    // Nothing is selected now: a second press restores nothing the user
    // did not choose.
    EXPECT_TRUE(form->ListBox1->selectedItems().isEmpty());
    form->Button1->click();
    EXPECT_EQ(messages.shown.back().text, "Ничего не выбрано!");
    EXPECT_TRUE(test::PathExists(data + "/OTHER.$$$"));
    form->hide();
}

// A table written since its backup was made would lose those writes: the
// user is asked, and No changes nothing.
TEST_F(JournalWindowTest, RestoreOfATableWrittenSinceAsksFirst)
{
    std::string written = test::RepairedTable();
    written[200] = 'N';  // a record changed after the repair
    test::WriteFile(data + "/T.DBF", written);
    journal = {backup("T.$$$")};
    auto form = open();
    for (const int answer : {IDNO, IDYES}) {
        messages.answers = {answer};
        form->ListBox1->setCurrentRow(0);
        form->Button1->click();
        const RecordedBox& question = messages.shown.at(answer == IDNO ? 0 : 1);
        EXPECT_EQ(question.caption, "Сообщение");
        EXPECT_EQ(question.defaultButton, IDNO);  // Enter keeps the writes
        EXPECT_EQ(question.icon, MsgIcon::Warning);
        EXPECT_EQ(question.buttons, MsgButtons::YesNo);
        EXPECT_NE(question.text.find("T.DBF"), std::string::npos);
        EXPECT_NE(question.text.find("будет потеряно"), std::string::npos);
        if (answer == IDNO) {
            EXPECT_EQ(test::ReadFile(data + "/T.DBF"), written);
            EXPECT_EQ(test::ReadFile(data + "/T.$$$"), test::DamagedTable());
            EXPECT_EQ(form->lines(), journal);
        }
    }
    EXPECT_EQ(test::ReadFile(data + "/T.DBF"), test::DamagedTable());
    EXPECT_TRUE(form->lines().empty());
    form->hide();
}

TEST_F(JournalWindowTest, TwoTablesForOneBackupRestoreNeither)
{
    repairedTable("A.DBF");
    test::WriteFile(data + "/a.Dbf", "the other table");
    journal = {backup("A.$$$")};
    auto form = open();
    form->ListBox1->setCurrentRow(0);
    form->Button1->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Error);
    EXPECT_NE(messages.shown[0].text.find("несколько баз данных"), std::string::npos) << messages.shown[0].text;
    EXPECT_EQ(test::ReadFile(data + "/A.DBF"), test::RepairedTable());
    EXPECT_EQ(test::ReadFile(data + "/a.Dbf"), "the other table");
    EXPECT_EQ(test::ReadFile(data + "/A.$$$"), test::DamagedTable());
    EXPECT_EQ(form->lines(), journal);
    form->hide();
}

// pelmark-check may add a backup while the window is open; closing the
// window keeps it.
// A memo file's backup is listed like any other: restoring it puts the memo
// file back under its own name, in the memo file's words; delete-all
// deletes memo backups too.
TEST_F(JournalWindowTest, AMemoFilesBackupIsRestoredInItsOwnWords)
{
    // The repair changed the next free block alone, bytes 0 to 3.
    backup("CLIENTS.FPT", std::string("\0\0\0\x09", 4) + " the memos");
    journal = {backup("CLIENTS.FPT.$$$", std::string("\0\0\0\x05", 4) + " the memos"),
               backup("NOTES.DBT.$$$", "another")};
    auto form = open();
    form->ListBox1->setCurrentRow(0);
    form->Button1->click();
    EXPECT_EQ(test::ReadFile(data + "/CLIENTS.FPT"), std::string("\0\0\0\x05", 4) + " the memos");
    EXPECT_FALSE(test::PathExists(data + "/CLIENTS.FPT.$$$"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Мемо-файл успешно восстановлен из резервной копии.\r\n \r\n"
                                      "Мемо-файл: CLIENTS.FPT\r\nВ пути: " + data + "/");
    form->Button2->click();
    EXPECT_FALSE(test::PathExists(data + "/NOTES.DBT.$$$"));
    form->hide();
}

TEST_F(JournalWindowTest, ClosingKeepsWhatAnotherProgramAddedMeanwhile)
{
    repairedTable("A.DBF");
    journal = {backup("A.$$$")};
    AppendToReport(reportFolder + "REPORT.TXT", data + "/A.$$$");  // as the repair recorded it
    auto form = open();
    AppendToReport(reportFolder + "REPORT.TXT", backup("B.$$$"));  // pelmark-check, meanwhile
    form->ListBox1->setCurrentRow(0);
    form->Button1->click();  // A is restored
    form->close();
    EXPECT_EQ(test::ReadFile(reportFolder + "REPORT.TXT"), data + "/B.$$$\r\n");
}

// Open and closed with nothing done: the report is not touched, so a report
// a group shares keeps its owner, group and mode.
TEST_F(JournalWindowTest, ClosingAnUnchangedListWritesNothing)
{
    journal = {backup("A.$$$")};
    const std::string report = reportFolder + "REPORT.TXT";
    test::WriteFile(report, data + "/A.$$$\r\n" + data + "/B.$$$\r\n");
    test::Must(::chmod(report.c_str(), 0664), "chmod");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(report.c_str(), &before), 0);
    auto form = open();
    form->close();
    ASSERT_EQ(::stat(report.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(test::ReadFile(report), data + "/A.$$$\r\n" + data + "/B.$$$\r\n");
}

TEST_F(JournalWindowTest, RestoreMessagesWhenSomethingIsGone)
{
    journal = {dir / "removed/A.$$$", data + "/GONE.$$$"};
    auto form = open();
    form->Button1->click();  // nothing selected yet
    EXPECT_EQ(messages.shown.back().text, "Ничего не выбрано!");
    EXPECT_EQ(form->ListBox1->currentRow(), 0);

    form->Button1->click();  // the folder is gone: the entry stays
    EXPECT_EQ(messages.shown.back().text, "Ошибка, резервную копию не возможно востановить!\r\n \r\n"
                                          "Указанный путь : " + dir / "removed/" + " \r\n не существует!");
    EXPECT_EQ(form->lines().size(), 2u);

    form->ListBox1->setCurrentRow(1);  // the backup is gone: the entry goes
    form->Button1->click();
    EXPECT_EQ(messages.shown.back().text, "Ошибка, резервную копию не возможно востановить!\r\n \r\n"
                                          "Нет резервной копии файла: GONE.$$$\r\nВ пути: " + data + "/");
    EXPECT_EQ(form->lines(), std::vector<std::string>{dir / "removed/A.$$$"});
    form->hide();
}

TEST_F(JournalWindowTest, FailedRestoreKeepsEverything)
{
    repairedTable("T.DBF");
    journal = {backup("T.$$$")};
    host.copyFailsWith = 112;
    auto form = open();
    form->ListBox1->setCurrentRow(0);
    form->Button1->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Сообщение");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Error);
    EXPECT_NE(messages.shown[0].text.find("I/O error 112"), std::string::npos);
    EXPECT_EQ(test::ReadFile(data + "/T.DBF"), test::RepairedTable());
    EXPECT_EQ(test::ReadFile(data + "/T.$$$"), test::DamagedTable());
    EXPECT_EQ(form->lines().size(), 1u);
    form->hide();
}

TEST_F(JournalWindowTest, DeleteAllWithSomeBackupsGoneThenCloseDeletesTheReport)
{
    journal = {backup("A.$$$"), data + "/B.$$$", backup("C.$$$"), data + "/D.$$$", backup("E.$$$")};
    test::WriteFile(reportFolder + "REPORT.TXT", "old\r\n");
    auto form = open();
    form->Button2->click();
    EXPECT_EQ(form->ListBox1->count(), 0);
    for (const char* name : {"A.$$$", "C.$$$", "E.$$$"})
        EXPECT_FALSE(test::PathExists(data + "/" + name));
    EXPECT_TRUE(messages.shown.empty());
    form->Button3->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(test::PathExists(reportFolder + "REPORT.TXT"));
}

// Each backup once; a line whose backup is gone from a folder that is
// there names nothing and goes; one on a share not mounted stays.
TEST_F(JournalWindowTest, ClosingWritesTheListWithCrLf)
{
    journal = {backup("A.$$$"), backup("bad\xff.$$$"), data + "/A.$$$", data + "/GONE.$$$", "/nowhere/X.$$$"};
    auto form = open();
    form->ListBox1->setCurrentRow(2);  // GONE: "Нет резервной копии", and the line goes
    form->Button1->click();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(test::ReadFile(reportFolder + "REPORT.TXT"),
              data + "/A.$$$\r\n" + data + "/bad\xff.$$$\r\n/nowhere/X.$$$\r\n");
}

// Every backup is named in REPORT.TXT when it is made, so a rewrite that
// fails loses nothing: the error is shown once, in the window's own words, and
// the window closes all the same.
TEST_F(JournalWindowTest, AReportThatCannotBeWrittenIsToldOnceAndTheWindowCloses)
{
    journal = {data + "/A.$$$", data + "/GONE.$$$"};
    backup("A.$$$");
    reportFolder = dir / "no-such-folder/";
    auto form = open();
    form->ListBox1->setCurrentRow(1);
    form->Button1->click();
    messages.shown.clear();
    form->close();
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, RecordedBox::Error);
    EXPECT_EQ(messages.shown[0].text, "Cannot create file " + reportFolder + "REPORT.TXT.");
}

// The window restores T while pelmark-check repairs T again: the new T.$$$
// (whose line the report already holds) stays named when the window
// closes. And delete-all leaves alone a backup another program made after
// the list was shown.
TEST_F(JournalWindowTest, WhatAnotherProgramDidMeanwhileIsLeftAlone)
{
    repairedTable("T.DBF");
    journal = {backup("T.$$$"), backup("U.$$$")};
    const std::string report = reportFolder + "REPORT.TXT";
    test::WriteFile(report, data + "/T.$$$\r\n" + data + "/U.$$$\r\n");
    auto form = open();
    form->ListBox1->setCurrentRow(0);
    form->Button1->click();  // T restored: its backup is gone
    ASSERT_FALSE(test::PathExists(data + "/T.$$$"));
    // pelmark-check repairs T again; then U's backup is made anew.
    test::WriteFile(data + "/.new", "pelmark-check's backup of T");
    test::Must(::rename((data + "/.new").c_str(), (data + "/T.$$$").c_str()), "rename");
    test::WriteFile(data + "/.new", "pelmark-check's backup of U");
    test::Must(::rename((data + "/.new").c_str(), (data + "/U.$$$").c_str()), "rename");
    form->Button2->click();  // delete-all: U's new backup is not the one shown
    form->close();
    EXPECT_EQ(test::ReadFile(data + "/U.$$$"), "pelmark-check's backup of U");
    EXPECT_EQ(test::ReadFile(report), data + "/T.$$$\r\n" + data + "/U.$$$\r\n");
}

// Whatever stands in the way of the rewrite (another program that holds
// the report, a full disk, an immutable file), the window closes after
// one error box, within a moment.
struct StuckReport {
    const char* what;
    // Makes the report's case; "" when it can be made here, else why not.
    std::function<std::string(JournalWindowTest&, std::vector<std::shared_ptr<void>>&)> make;
    const char* error;  // "locked", "create" or "write": which of the window's fixed texts
};

void PrintTo(const StuckReport& c, std::ostream* os)
{
    *os << c.what;
}

class JournalCloses : public JournalWindowTest, public ::testing::WithParamInterface<StuckReport> {};

TEST_P(JournalCloses, WhateverStandsInTheWay)
{
    journal = {backup("A.$$$"), data + "/GONE.$$$"};
    std::vector<std::shared_ptr<void>> keep;
    const std::string skip = GetParam().make(*this, keep);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    auto form = open();
    form->ListBox1->setCurrentRow(1);
    form->Button1->click();  // GONE goes from the list: the report is rewritten
    messages.shown.clear();
    QElapsedTimer closing;
    closing.start();
    form->close();
    EXPECT_FALSE(form->isVisible());
    // The report's lock is waited for 2 s at most; a window that waited for
    // it without end would fail here, under a limit generous for any load.
    EXPECT_LT(closing.elapsed(), 30000);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, RecordedBox::Error);
    const std::string error = GetParam().error;
    EXPECT_EQ(messages.shown[0].text, error == "locked"   ? "Cannot open file " + reportFolder + "REPORT.TXT: I/O error 32."
                                      : error == "create" ? "Cannot create file " + reportFolder + "REPORT.TXT."
                                                          : std::string("Stream write error."));
    keep.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalCloses,
    ::testing::Values(
        StuckReport{"locked by another program",
                    [](JournalWindowTest& t, std::vector<std::shared_ptr<void>>& keep) {
                        test::WriteFile(t.reportFolder + "REPORT.TXT", t.data + "/A.$$$\r\n");
                        keep.push_back(std::make_shared<test::ChildLock>(t.reportFolder + "REPORT.TXT",
                                                                         test::LockKind::FlockExclusive));
                        return std::string();
                    },
                    "locked"},
        StuckReport{"immutable",
                    [](JournalWindowTest& t, std::vector<std::shared_ptr<void>>& keep) {
                        const std::string report = t.reportFolder + "REPORT.TXT";
                        test::WriteFile(report, t.data + "/A.$$$\r\n");
                        if (::geteuid() != 0 || std::system(("chattr +i '" + report + "' 2>/dev/null").c_str()) != 0)
                            return std::string("chattr +i needs root and a file system that keeps the flag");
                        keep.emplace_back(nullptr, [report](void*) {
                            [[maybe_unused]] const int rc = std::system(("chattr -i '" + report + "'").c_str());
                        });
                        return std::string();
                    },
                    "create"},
        StuckReport{"on a full disk",
                    [](JournalWindowTest& t, std::vector<std::shared_ptr<void>>& keep) {
                        const std::string point = t.dir.makeDir("full");
                        if (::geteuid() != 0 || ::mount("pelmark-test", point.c_str(), "tmpfs", 0, "size=8k") != 0)
                            return std::string("mounting a tmpfs takes root");
                        keep.emplace_back(nullptr, [point](void*) { ::umount2(point.c_str(), MNT_DETACH); });
                        t.reportFolder = point + "/";
                        test::WriteFile(t.reportFolder + "REPORT.TXT", t.data + "/A.$$$\r\n");
                        test::WriteFile(point + "/filler", std::string(8192 - 4096, 'f'));  // what is left: none
                        return std::string();
                    },
                    "write"}));

// No default or cancel button: neither key closes the window by itself;
// Enter presses the focused button, as Space does.
TEST_F(JournalWindowTest, EnterAndEscape)
{
    journal = {data + "/A.$$$"};
    auto form = open();
    EXPECT_EQ(form->ListBox1->accessibleName(), QString::fromUtf8("Резервные копии"));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        form->ListBox1->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form->ListBox1, &press);
        EXPECT_TRUE(form->isVisible()) << key;
    }
    form->Button3->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->Button3, &enter);
    EXPECT_FALSE(form->isVisible());
}

// Through the main window's "Журнал" button, as a user opens it.
class JournalButtonTest : public JournalWindowTest {
protected:
    test::FakeMounts mounts;
    char program[8] = "pelmark";
    char* argv[2] = {program, nullptr};

    // Runs `inside` while the journal window is open, then closes it.
    void pressJournal(TForm1& form, std::function<void(TForm2&)> inside)
    {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            if (window == nullptr)
                return;
            opened = true;
            inside(*window);
            window->close();
        });
        form.Button3->click();
        if (!opened)
            QCoreApplication::processEvents();  // let the timer run out harmlessly
    }
};

TEST_F(JournalButtonTest, EmptyJournalAndNoReportSaysSo)
{
    TForm1 form(1, argv, mounts, &host);
    form.setReportFolder(reportFolder);
    form.Button3->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Журнал пуст! Нечего показывать.");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Error);
}

// Another program holds REPORT.TXT: «Журнал» waits for it 2 s at most,
// with the busy cursor, and the window repaints meanwhile (a timer's event
// is answered) while clicks wait; then the error is told.
TEST_F(JournalButtonTest, AReportHeldByAnotherProgramIsWaitedForWithoutFreezing)
{
    test::WriteFile(reportFolder + "REPORT.TXT", backup("T.$$$") + "\r\n");
    const test::ChildLock lock(reportFolder + "REPORT.TXT", test::LockKind::FlockExclusive);
    TForm1 form(1, argv, mounts, &host);
    form.setReportFolder(reportFolder);
    bool answered = false;
    bool busy = false;
    QTimer::singleShot(200, [&] {
        answered = true;
        busy = QApplication::overrideCursor() != nullptr &&
               QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    const auto start = std::chrono::steady_clock::now();
    form.Button3->click();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(answered);
    EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_LT(waited, std::chrono::seconds(30));  // 2 s of waiting for the lock; generous for any load
    ASSERT_GE(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, test::RecordedBox::Error);
    EXPECT_EQ(messages.shown[0].text, "Cannot open file " + reportFolder + "REPORT.TXT: I/O error 32.");
}

TEST_F(JournalButtonTest, TheReportOfAnEarlierRunIsOfferedAndHostileLinesIgnored)
{
    const std::string precious = data + "/precious.txt";
    test::WriteFile(precious, "keep me");
    repairedTable("T.DBF");
    const std::string good = backup("T.$$$");
    test::WriteFile(reportFolder + "REPORT.TXT", good + "\r\n" + precious + "\n" + data + "/\r\nT.$$$\r\n");
    TForm1 form(1, argv, mounts, &host);
    form.setReportFolder(reportFolder);

    std::vector<std::string> shownLines;
    pressJournal(form, [&](TForm2& window) {
        shownLines = window.lines();
        window.ListBox1->setCurrentRow(1);  // the hostile line
        window.Button1->click();
        window.ListBox1->setCurrentRow(0);
        window.Button1->click();  // the real backup
    });
    EXPECT_EQ(shownLines, (std::vector<std::string>{good, precious, data + "/"}));
    EXPECT_EQ(test::ReadFile(precious), "keep me");
    EXPECT_NE(messages.shown.at(0).text.find("Нет резервной копии файла: precious.txt"), std::string::npos);
    EXPECT_EQ(test::ReadFile(data + "/T.DBF"), test::DamagedTable());
    // What is left names nothing: the report goes.
    EXPECT_FALSE(test::PathExists(reportFolder + "REPORT.TXT"));

    pressJournal(form, [&](TForm2& window) { window.Button2->click(); });
    EXPECT_EQ(test::ReadFile(precious), "keep me");
    EXPECT_FALSE(test::PathExists(reportFolder + "REPORT.TXT"));
}

// The journal lists backups in the order they were made: the earlier runs'
// (in the report's order) first, then this run's repairs in their order,
// a table repaired again this run among them.
TEST_F(JournalButtonTest, BackupsAreListedInTheOrderTheyWereMade)
{
    const std::string report = reportFolder + "REPORT.TXT";
    test::WriteFile(report, data + "/OLD.$$$\r\n" + data + "/T.$$$\r\n" + data + "/EARLIER.$$$\r\n");
    TForm1 form(1, argv, mounts, &host);
    form.setReportFolder(reportFolder);
    messages.answers = {IDYES, IDYES};
    for (const char* name : {"C", "T"}) {
        const std::string folder = dir.makeDir(std::string("run/") + name);
        test::WriteFile(folder + "/" + name + ".DBF", test::DamagedTable());
        form.state().FScanPath = folder;
        form.ScanChosenPath();
    }
    std::vector<std::string> shownLines;
    pressJournal(form, [&](TForm2& window) { shownLines = window.lines(); });
    // T's backup of this run is in another folder: the earlier one stays
    // where the report has it.
    EXPECT_EQ(shownLines, (std::vector<std::string>{data + "/OLD.$$$", data + "/T.$$$", data + "/EARLIER.$$$",
                                                    dir / "run/C/C.$$$", dir / "run/T/T.$$$"}));

    // T repaired again: its line moves among this run's repairs.
    test::WriteFile(dir / "run/C/C.DBF", test::DamagedTable());
    test::WriteFile(data + "/T.DBF", test::DamagedTable());
    messages.answers = {IDYES, IDYES};
    for (const std::string& folder : {data, dir / "run/C"}) {
        form.state().FScanPath = folder;
        form.ScanChosenPath();
    }
    pressJournal(form, [&](TForm2& window) { shownLines = window.lines(); });
    EXPECT_EQ(shownLines, (std::vector<std::string>{data + "/OLD.$$$", data + "/EARLIER.$$$", dir / "run/C/C.$$$",
                                                    dir / "run/T/T.$$$", data + "/T.$$$"}));
}

}  // namespace
}  // namespace pelmark
