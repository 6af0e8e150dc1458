#include "Unit1.h"

#include "repair/kinds/CountKind.h"
#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/FakeMounts.h"
#include "support/FaultyHost.h"
#include "support/ScriptedMessages.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>

namespace pelmark {
namespace {

using test::RecordedBox;

const char* const kDriveDone = "Проверка баз завершёна.";

std::string Damaged(uint32_t headerCount = 12)
{
    test::TableSpec s;
    s.headerCount = headerCount;
    s.records = 10;
    return test::TableBytes(s);
}

std::string Torn()
{
    test::TableSpec s;
    s.headerCount = 12;
    s.records = 10;
    s.tornBytes = 3;
    return test::TableBytes(s);
}

// Waits for the event, not the clock: the limit is only there so that a
// broken wait fails instead of hanging, and is generous for a loaded machine.
template <class Pred>
bool ProcessEventsUntil(Pred done, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::string Text(const QLabel* label)
{
    return label->text().toStdString();
}

bool IdleLook(const TForm1& f)
{
    return f.Button1->text() == QString::fromUtf8("Проверка") && f.Button2->isEnabled() && f.Button3->isEnabled() &&
           f.Button4->isEnabled() && !f.state().FScanning && !f.Image1->isHidden() && f.Image2->isHidden() &&
           f.Image3->isHidden() && f.currentFrame() == 1;
}

bool BusyLook(const TForm1& f)
{
    return f.Button1->text() == QString::fromUtf8("Прервать") && !f.Button2->isEnabled() && !f.Button3->isEnabled() &&
           !f.Button4->isEnabled() && f.state().FScanning && f.Image1->isHidden() && !f.Image2->isHidden() &&
           !f.Image3->isHidden();
}

class MainWindowTest : public test::WindowTest {
protected:
    test::TempDir dir;
    test::FakeMounts mounts;
    test::ScriptedMessages messages;
    test::FaultyHost host;
    std::vector<std::string> drives;  // D:, E:, F: ... roots
    char program[8] = "pelmark";


    // Drives D: onwards, one temporary folder each.
    void makeDrives(int count)
    {
        for (int i = 0; i < count; ++i) {
            drives.push_back(dir.makeDir("drive" + std::to_string(i)));
            mounts.add(drives.back());
        }
    }

    std::unique_ptr<TForm1> makeForm(std::vector<std::string> arguments = {})
    {
        static std::vector<std::string> storage;
        storage = std::move(arguments);
        static std::vector<char*> argv;
        argv = {program};
        for (std::string& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        auto form = std::make_unique<TForm1>(static_cast<int>(argv.size() - 1), argv.data(), mounts, &host);
        form->setReportFolder(dir.makeDir("reports") + "/");
        form->RefreshDriveBoxes();
        return form;
    }

    // Only the given drive boxes checked ("C:" is checked at start).
    static void checkOnly(TForm1& form, std::initializer_list<int> numbers)
    {
        for (QCheckBox* box : form.CheckBoxes)
            box->setChecked(false);
        for (int n : numbers)
            form.CheckBox(n)->setChecked(true);
    }
};

TEST_F(MainWindowTest, ControlsAsLaidOut)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Восстановление баз данных"));
    EXPECT_EQ(form->size(), QSize(459, 231));
    EXPECT_EQ(form->Label4->geometry().topLeft(), QPoint(328, 56));
    EXPECT_EQ(form->Button3->geometry(), QRect(232, 192, 75, 25));
    EXPECT_EQ(form->CheckBox(19)->geometry(), QRect(96, 168, 33, 17));   // S:
    EXPECT_EQ(form->CheckBox(27)->geometry(), QRect(416, 168, 41, 17));  // Все
    EXPECT_EQ(form->CheckBox(10)->text(), "J:");
    EXPECT_EQ(form->Button2->toolTip(), QString::fromUtf8("Выбрать диреуторию для проверки..."));
    EXPECT_TRUE(form->Button1->font().bold());
    EXPECT_TRUE(form->CheckBox(3)->isChecked());
    EXPECT_EQ(form->CountCheckedBoxes(), 1);
    EXPECT_TRUE(form->Image2->isHidden());
    // Tab order: the buttons, then the boxes.
    EXPECT_EQ(form->Button4->nextInFocusChain(), form->CheckBox(1));
    EXPECT_EQ(form->Button1->nextInFocusChain(), form->Button2);
}

TEST_F(MainWindowTest, OnlyRemovableFixedAndNetworkDrivesAreOffered)
{
    mounts.add("/a", "ext4", true);            // D: fixed
    mounts.add("/b", "iso9660", true);         // E: CD-ROM
    mounts.add("/c", "nfs4", false);           // F: network
    mounts.add("/d", "tmpfs", false);          // G: RAM disk
    mounts.add("/media/stick", "vfat", true);  // H: removable
    auto form = makeForm();
    std::string enabled;
    for (QCheckBox* box : form->CheckBoxes)
        if (box->isEnabled())
            enabled += box->text().toStdString() + " ";
    EXPECT_EQ(enabled, "C: D: F: H: Все ");
    EXPECT_EQ(form->CheckBox(4)->toolTip(), "/a");
    EXPECT_EQ(form->CheckBox(3)->toolTip(), "/");
    // A refresh never enables a box again.
    mounts.mounts.resize(1);
    mounts.add("/b", "ext4", true);
    form->RefreshDriveBoxes();
    EXPECT_FALSE(form->CheckBox(5)->isEnabled());
}

TEST_F(MainWindowTest, AllBoxChecksAndUnchecksOnlyEnabledBoxes)
{
    mounts.add("/a");  // D:
    mounts.add("/b", "iso9660");
    auto form = makeForm();
    // E: was checked before the refresh disabled it: it keeps its tick.
    form->CheckBox(5)->setChecked(true);
    form->CheckBox(5)->setEnabled(false);
    form->CheckBox(27)->setChecked(true);
    EXPECT_TRUE(form->allToggle());
    EXPECT_TRUE(form->CheckBox(3)->isChecked());
    EXPECT_TRUE(form->CheckBox(4)->isChecked());
    EXPECT_FALSE(form->CheckBox(6)->isChecked());  // F: is not a drive here
    EXPECT_EQ(form->CountCheckedBoxes(), 4);       // C:, D:, E:, Все
    form->CheckBox(27)->setChecked(false);
    EXPECT_FALSE(form->allToggle());
    EXPECT_FALSE(form->CheckBox(3)->isChecked());
    EXPECT_TRUE(form->CheckBox(5)->isChecked());
    EXPECT_EQ(form->CountCheckedBoxes(), 1);
}

TEST_F(MainWindowTest, NothingCheckedIsRefused)
{
    auto form = makeForm();
    checkOnly(*form, {});
    form->Button1Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Для поика не выбрано ни одного диска!");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Error);
    EXPECT_FALSE(form->state().FScanning);
    EXPECT_EQ(form->Button1->text(), QString::fromUtf8("Проверка"));
}

TEST_F(MainWindowTest, DriveScanOverTwoDrivesRepairsAndReports)
{
    makeDrives(3);
    test::WriteFile(drives[0] + "/A.DBF", Damaged());
    test::WriteFile(drives[2] + "/B.dbf", Damaged(15));
    test::WriteFile(drives[1] + "/C.DBF", Damaged());  // E: is not checked
    auto form = makeForm();
    checkOnly(*form, {4, 6});
    messages.answers = {IDYES, IDYES};
    bool busyWhileAsked = true;
    messages.onShow = [&](const RecordedBox& box) {
        if (box.buttons == MsgButtons::YesNo)
            busyWhileAsked = busyWhileAsked && BusyLook(*form);
    };
    form->Button1Click();

    const auto texts = messages.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_NE(texts[0].find("в заголовке: 12\r\nКоличество записей фактически: 10"), std::string::npos);
    EXPECT_EQ(texts[0].substr(0, texts[0].find('\r')), drives[0] + "/A.DBF");
    EXPECT_EQ(texts[1], "База данных исправлена!");
    EXPECT_EQ(texts[2], kDriveDone);
    EXPECT_NE(texts[3].find("в заголовке: 15"), std::string::npos);
    EXPECT_EQ(texts[5], kDriveDone);
    EXPECT_TRUE(busyWhileAsked);
    EXPECT_EQ(test::CountIn(test::ReadFile(drives[0] + "/A.DBF")), 10u);
    EXPECT_EQ(test::CountIn(test::ReadFile(drives[1] + "/C.DBF")), 12u);
    EXPECT_EQ(form->journal(), (Journal{drives[0] + "/A.$$$", drives[2] + "/B.$$$"}));
    EXPECT_EQ(Text(form->Label4), "2");
    EXPECT_EQ(Text(form->Label6), "2");
    EXPECT_EQ(Text(form->Label8), "0");
    EXPECT_TRUE(IdleLook(*form));
    EXPECT_FALSE(form->state().FAbort);
}

// What the check of one table tells becomes the window's own boxes: the
// question, then "исправлена" or "слишком сильно повреждена", or an error in
// the plain message window, each with its caption, icon and buttons.
TEST_F(MainWindowTest, TheBoxesOfOneTableAsBuilt)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<RecordedBox> boxes;  // after the question, when there is one
    };
    test::TableSpec zeroLength;
    zeroLength.recordLength = 0;
    const std::vector<Case> cases = {
        {"repaired", Damaged(), {{RecordedBox::Box, "База данных исправлена!", "Сообщение", MsgIcon::Warning}}},
        {"too damaged", Torn(),
         {{RecordedBox::Box, "База слишком сильно повреждена...", "Сообщение", MsgIcon::Error}}},
        {"its check failed", test::TableBytes(zeroLength),
         {{RecordedBox::Plain, "Ошибка: EDivByZero Division by zero", "Pelmark", MsgIcon::None}}},
    };
    auto form = makeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.makeDir(std::string("bases/") + c.what);
        test::WriteFile(folder + "/T.DBF", c.bytes);
        messages.shown.clear();
        messages.answers = {IDYES};
        form->state().FScanPath = folder;
        form->ScanChosenPath();
        std::vector<RecordedBox> expected;
        if (c.boxes[0].kind != RecordedBox::Plain)
            expected.push_back({RecordedBox::Box,
                                folder + "/T.DBF\r\n \r\nКоличество записей в заголовке: 12\r\n"
                                         "Количество записей фактически: 10\r\n \r\nВосстановить базу данных?",
                                "База данных испорчена", MsgIcon::Warning, MsgButtons::YesNo});
        expected.insert(expected.end(), c.boxes.begin(), c.boxes.end());
        expected.push_back({RecordedBox::Plain, "Проверка баз в пути: " + folder + " завершёна!", "Pelmark",
                            MsgIcon::None});
        ASSERT_EQ(messages.shown.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(messages.shown[i].kind, expected[i].kind) << i;
            EXPECT_EQ(messages.shown[i].text, expected[i].text) << i;
            EXPECT_EQ(messages.shown[i].caption, expected[i].caption) << i;
            EXPECT_EQ(messages.shown[i].icon, expected[i].icon) << i;
            EXPECT_EQ(messages.shown[i].buttons, expected[i].buttons) << i;
        }
    }
    EXPECT_EQ(Text(form->Label6), "0");  // the last run repaired nothing
    EXPECT_EQ(Text(form->Label8), "1");  // counted across runs
}

// A live program adds a record while the question is open: Да is not taken
// for a table that is no longer the one asked about. The question comes
// again with the new numbers.
TEST_F(MainWindowTest, ATableWrittenWhileAskedIsAskedAgain)
{
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/T.DBF", Damaged());
    auto form = makeForm();
    int questions = 0;
    messages.onShow = [&](const RecordedBox& box) {
        if (box.buttons == MsgButtons::YesNo && ++questions == 1) {
            test::TableSpec grown;
            grown.headerCount = 12;
            grown.records = 11;
            test::WriteFile(folder + "/T.DBF", test::TableBytes(grown));
        }
    };
    messages.answers = {IDYES, IDYES};
    form->state().FScanPath = folder;
    form->ScanChosenPath();

    // The first question is the usual six lines; the second says why it
    // comes, right before what it asks.
    const auto texts = messages.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], DamagedTableQuestion(folder + "/T.DBF", 12, 10));
    EXPECT_EQ(texts[1], JoinLines({folder + "/T.DBF", " ", "Количество записей в заголовке: 12",
                                   "Количество записей фактически: 11", " ",
                                   "База данных изменилась, пока был открыт вопрос: числа обновлены.",
                                   "Восстановить базу данных?"}));
    EXPECT_EQ(texts[2], "База данных исправлена!");
    EXPECT_EQ(test::CountIn(test::ReadFile(folder + "/T.DBF")), 11u);
    EXPECT_EQ(Text(form->Label6), "1");
}

TEST_F(MainWindowTest, StopDuringTheFirstOfThreeDrives)
{
    makeDrives(3);
    for (const std::string& d : drives)
        for (int i = 0; i < 20; ++i)
            test::WriteFile(d + "/T" + std::to_string(i) + ".DBF", "not a table");
    auto form = makeForm();
    checkOnly(*form, {4, 5, 6});
    int points = 0;
    bool idleAtOnce = false;
    form->setEventPointObserver([&] {
        ++points;
        if (points == 5)  // a click waiting in the queue, as from the user
            QMetaObject::invokeMethod(form->Button1, "click", Qt::QueuedConnection);
    });
    // Connected after the window's own handler: sees the look it leaves.
    QObject::connect(form->Button1, &QPushButton::clicked,
                     [&] { idleAtOnce = IdleLook(*form) && form->state().FAbort; });
    std::vector<bool> busyPicturesAtEnd;
    messages.onShow = [&](const RecordedBox&) { busyPicturesAtEnd.push_back(!form->Image2->isHidden()); };
    form->Button1Click();

    EXPECT_TRUE(idleAtOnce);
    EXPECT_EQ(messages.count(kDriveDone), 3);
    EXPECT_EQ(busyPicturesAtEnd, (std::vector<bool>{false, true, true}));
    EXPECT_LT(form->state().FCheckedCount, 20);
    EXPECT_NE(Text(form->Label4), "0");  // a stop zeroes the counter, not its label
    EXPECT_TRUE(IdleLook(*form));
}

TEST_F(MainWindowTest, NestedRunAfterAStopLetsTheStoppedOneGoOn)
{
    makeDrives(2);
    test::WriteFile(drives[0] + "/A.DBF", "x");
    test::WriteFile(drives[1] + "/B.DBF", "x");
    auto form = makeForm();
    checkOnly(*form, {4, 5});
    int points = 0;
    form->setEventPointObserver([&] {
        if (++points == 2) {
            form->Button1Click();  // stop
            form->Button1Click();  // and start again, nested
        }
    });
    form->Button1Click();
    // Inner run: two end messages; outer run: its two boxes as well.
    EXPECT_EQ(messages.count(kDriveDone), 4);
    EXPECT_TRUE(IdleLook(*form));
}

TEST_F(MainWindowTest, PathScanUnchecksAndDisablesBoxesThenGivesThemBack)
{
    makeDrives(1);
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/T.DBF", Damaged());
    auto form = makeForm();
    form->CheckBox(4)->setChecked(true);
    form->CheckBox(27)->setChecked(true);
    bool boxesOffDuringScan = true;
    form->setEventPointObserver([&] {
        for (QCheckBox* box : form->CheckBoxes)
            boxesOffDuringScan = boxesOffDuringScan && !box->isEnabled() && !box->isChecked();
    });
    form->state().FScanPath = folder;
    form->ScanChosenPath();

    EXPECT_TRUE(boxesOffDuringScan);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().kind, RecordedBox::Plain);
    EXPECT_EQ(messages.shown.back().text, "Проверка баз в пути: " + folder + " завершёна!");
    EXPECT_EQ(form->CountCheckedBoxes(), 0);
    EXPECT_TRUE(form->CheckBox(4)->isEnabled());
    EXPECT_FALSE(form->CheckBox(5)->isEnabled());  // no drive E: here
    EXPECT_TRUE(form->CheckBox(27)->isEnabled());
    EXPECT_EQ(form->state().FScanPath, folder);
    EXPECT_TRUE(IdleLook(*form));
}

TEST_F(MainWindowTest, EmptyScanPathDoesNothing)
{
    auto form = makeForm();
    form->ScanChosenPath();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->CheckBox(3)->isChecked());
}

// A table that cannot even be probed is told by its I/O error, shown as
// the table's own in the plain message window; the run goes on to its end
// and the window is idle again.
TEST_F(MainWindowTest, AProbeErrorIsTheTablesOwnAndTheRunGoesOn)
{
    makeDrives(2);
    test::WriteFile(drives[0] + "/T.DBF", Damaged());
    auto form = makeForm();
    checkOnly(*form, {4, 5});
    host.openFailsWith = 32;
    form->Button1->click();  // through the guard, as a real press
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0].kind, RecordedBox::Plain);
    EXPECT_EQ(messages.shown[0].text, "Ошибка: EInOutError I/O error 32");
    EXPECT_EQ(messages.shown[1].text, kDriveDone);
    EXPECT_EQ(messages.shown[2].text, kDriveDone);
    EXPECT_TRUE(IdleLook(*form));

    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/T.DBF", Damaged());
    host.openFailsWith = 2;
    messages.shown.clear();
    form->state().FScanPath = folder;
    Guarded([&] { form->ScanChosenPath(); });
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Ошибка: EInOutError File not found");
    EXPECT_EQ(messages.shown[1].text, "Проверка баз в пути: " + folder + " завершёна!");
    EXPECT_TRUE(IdleLook(*form));
    EXPECT_TRUE(form->CheckBox(27)->isEnabled());
}

// A folder the window may not list, made so through the call table: root
// lists anything.
std::string g_shutFolder;
int OpenAtButTheShutFolder(int dirFd, const char* name, int flags, mode_t mode)
{
    if (!g_shutFolder.empty() && std::string(name) == g_shutFolder) {
        errno = EACCES;
        return -1;
    }
    return RealSystemCalls().openat(dirFd, name, flags, mode);
}

// The end window of a run says what needs attention, under «Подробности»,
// in pelmark-check's words: each table left damaged and why, each repaired
// one with its backup and indexes, folders not read, file systems not
// entered. A name's control character shows as U+FFFD.
TEST_F(MainWindowTest, TheEndOfARunTellsWhatNeedsAttention)
{
    const std::string folder = dir.makeDir("bases");
    const auto put = [&](const std::string& name, const std::string& bytes) {
        test::WriteFile(folder + "/" + name, bytes);
        return folder + "/" + name;
    };
    const std::string no = put("NO.DBF", Damaged());
    const std::string torn = put("TORN.DBF", Torn());
    const std::string readOnly = put("RO.DBF", Damaged());
    test::Must(::chmod(readOnly.c_str(), 0444), "chmod");
    const std::string inUse = put("USED.DBF", Damaged());
    const test::ChildLock lock(inUse, test::LockKind::FlockShared);
    // Open in another program without a lock: in use all the same.
    const std::string open = put("OPEN.DBF", Damaged());
    const test::ChildLock opened(open, test::LockKind::NoLock);
    const std::string yes = put("YES.DBF", Damaged());
    put("YES.CDX", "an index");
    const std::string odd = put("odd\x01name.dbf", Damaged());
    put("OK.DBF", Damaged(10));
    dir.makeDir("bases/shut");
    g_shutFolder = "shut";
    const test::ScopedCall shut(&SystemCalls::openat, OpenAtButTheShutFolder);

    auto form = makeForm();
    // Да to YES and TORN, Нет to the rest; read-only and in-use tables (a
    // lock, or a mere open) are never asked about.
    messages.onShow = [&](const RecordedBox& box) {
        if (box.buttons == MsgButtons::YesNo)
            messages.answers.push_back(box.text.rfind(yes, 0) == 0 || box.text.rfind(torn, 0) == 0 ? IDYES : IDNO);
    };
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    g_shutFolder.clear();

    const RecordedBox& end = messages.shown.back();
    ASSERT_EQ(end.text, "Проверка баз в пути: " + folder + " завершёна!");
    // Grouped by what there is to do, one plain reason each; within a
    // group, the walk's order (sorted here: it is the file system's).
    Details details = end.details;
    for (DetailsSection& section : details)
        std::sort(section.entries.begin(), section.entries.end());
    const std::string kFacts = " — записей в заголовке: 12, фактически: 10 — ";
    Details expected = {
        {"Исправлено:", {yes + kFacts + "исправлена, копия: " + folder + "/YES.$$$; перестройте индексы: YES.CDX"}},
        {"Осталось повреждённым:",
         {no + kFacts + "вы ответили «Нет»",
          // The way out, for the one tool that takes it.
          torn + kFacts + "в конце файла обрывок записи (3 байт): pelmark-check --repair --cut-fragment " + torn,
          readOnly + kFacts + "помечена только для чтения", inUse + kFacts + "открыта другой программой",
          open + kFacts + "открыта другой программой",
          folder + "/odd\xEF\xBF\xBDname.dbf" + kFacts + "вы ответили «Нет»"}},
        {"Не прочитано:", {folder + "/shut/ — нет права чтения"}},
    };
    std::sort(expected[1].entries.begin(), expected[1].entries.end());
    EXPECT_EQ(details, expected);
    // Each table in use got the in-use box, as it always has, and no question.
    EXPECT_EQ(std::count_if(messages.shown.begin(), messages.shown.end(),
                            [](const RecordedBox& box) { return box.text == "Ошибка: EInOutError I/O error 32"; }),
              2);
    EXPECT_EQ(test::ReadFile(readOnly), Damaged());
    EXPECT_EQ(Text(form->Label6), "1");

    // The next run starts from 0, and with nothing to tell it tells nothing.
    test::Must(::chmod(readOnly.c_str(), 0644), "chmod");
    const std::string clean = dir.makeDir("clean");
    test::WriteFile(clean + "/OK.DBF", Damaged(10));
    bool zeroAtStart = false;
    form->setEventPointObserver([&] {
        if (!zeroAtStart)
            zeroAtStart = Text(form->Label6) == "0" && Text(form->Label4) == "0";
    });
    form->state().FScanPath = clean;
    form->ScanChosenPath();
    form->setEventPointObserver(nullptr);
    EXPECT_TRUE(zeroAtStart);
    EXPECT_TRUE(messages.shown.back().details.empty());
}

// A backup no list names would be lost to the user: a repair whose backup
// cannot be named in REPORT.TXT is refused, and the box says which file
// and why.
TEST_F(MainWindowTest, AReportThatCannotTakeTheLineRefusesTheRepairAndSaysWhy)
{
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/T.DBF", Damaged());
    auto form = makeForm();
    const std::string report = dir / "no-such-folder/REPORT.TXT";
    form->setReportFolder(dir / "no-such-folder/");
    messages.answers = {IDYES};
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    EXPECT_EQ(messages.count("Ошибка: ERepairRefused Резервную копию нельзя записать в журнал " + report +
                             ": его папки нет. База данных не изменена."),
              1);
    EXPECT_EQ(test::ReadFile(folder + "/T.DBF"), Damaged());
    // The report's folder is missing: found before the backup moved.
    EXPECT_FALSE(test::PathExists(folder + "/T.$$$"));
}

// A folder with files in it has the backup's name: the backup cannot be put
// in place, the repair fails, and nothing names the folder as a backup.
TEST_F(MainWindowTest, ABackupNameTakenByAFolderIsNamedNowhere)
{
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/BLOCKED.DBF", Damaged());
    const std::string taken = dir.makeDir("bases/BLOCKED.$$$");
    test::WriteFile(taken + "/inside", "the user's file");
    auto form = makeForm();
    messages.answers = {IDYES};
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    EXPECT_EQ(messages.count("Ошибка: EInOutError I/O error 10021"), 1);
    EXPECT_EQ(test::ReadFile(folder + "/BLOCKED.DBF"), Damaged());
    EXPECT_EQ(test::NamesIn(folder), (std::set<std::string>{"BLOCKED.DBF", "BLOCKED.$$$"}));
    EXPECT_EQ(test::ReadFile(taken + "/inside"), "the user's file");
    EXPECT_FALSE(test::PathExists(dir / "reports/REPORT.TXT"));
    messages.shown.clear();
    form->Button3->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Журнал пуст! Нечего показывать.");
}

// The box that says a table is repaired tells, under «Подробности», each
// autoincrement counter raised with its count.
TEST_F(MainWindowTest, TheRepairedBoxTellsTheCountersRaised)
{
    const std::string folder = dir.makeDir("bases");
    test::VfpSpec spec;
    spec.counters = {{"ID", 101, 1}};
    spec.records = {{101}, {102}, {103}, {104}, {105}};
    spec.headerCount = 3;
    test::WriteFile(folder + "/ORDERS.DBF", test::VfpTableBytes(spec));
    auto form = makeForm();
    messages.answers = {IDYES};
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    const auto repaired = std::find_if(messages.shown.begin(), messages.shown.end(),
                                       [](const test::RecordedBox& box) { return box.text == "База данных исправлена!"; });
    ASSERT_NE(repaired, messages.shown.end());
    EXPECT_EQ(repaired->detailLines(), std::vector<std::string>{"счётчик поля ID: 101 → 106"});
}

// A shapefile's table whose repair would leave its shapes apart from its
// records: the question says so before the answer. Healthy tables worth
// knowing about come at the end, under a heading of their own.
TEST_F(MainWindowTest, AShapefilesTableIsAskedWithItsShapeCount)
{
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/ROADS.DBF", Damaged());  // 10 records, the header says 12
    test::WriteFile(folder + "/ROADS.SHX", test::ShapeIndexBytes(11));
    test::TableSpec tail;
    tail.headerCount = tail.records = 3;
    tail.endMarker = false;
    test::WriteFile(folder + "/TAIL.DBF", test::TableBytes(tail) + std::string(3 * 50, '\0'));
    auto form = makeForm();
    messages.answers = {IDNO};
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, JoinLines({folder + "/ROADS.DBF", " ", "Количество записей в заголовке: 12",
                                                 "Количество записей фактически: 10", "Фигур в файле .shx: 11", " ",
                                                 "Восстановить базу данных?"}));
    EXPECT_EQ(messages.shown.back().detailLines(),
              (std::vector<std::string>{
                  "Осталось повреждённым:",
                  folder + "/ROADS.DBF — записей в заголовке: 12, фактически: 10, фигур в .shx: 11 — вы ответили «Нет»",
                  "Для сведения:",
                  folder + "/TAIL.DBF — записей в заголовке: 3, фактически: 3, записей из нулевых байтов в конце "
                           "файла: 3 — исправна",
              }));
}

// A file system mounted inside the folder is not entered, and the end of
// the run says so.
TEST_F(MainWindowTest, AFileSystemInsideTheFolderIsNamedNotPassedOver)
{
    const std::string folder = dir.makeDir("bases");
    const std::string inside = dir.makeDir("bases/share");
    if (::geteuid() != 0 || ::mount("pelmark-test", inside.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs takes root";
    test::WriteFile(inside + "/T.DBF", Damaged());
    auto form = makeForm();
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    ::umount2(inside.c_str(), MNT_DETACH);
    EXPECT_EQ(messages.shown.back().detailLines(),
              (std::vector<std::string>{"Не проверено:", inside + "/ — другая файловая система"}));
    EXPECT_EQ(form->state().FCheckedCount, 0);
}

// A memo file is asked about in a box of the same build as a table's, that
// says what is at stake and where the copy goes; Да repairs it and counts,
// Нет leaves it and lists it at the end. A header that cannot be used has
// no numbers to ask with: it is told too damaged at once, with its reason.
TEST_F(MainWindowTest, AMemoFileIsAskedAboutAndRepairedLikeATable)
{
    struct Case {
        const char* what;
        std::string memo;
        unsigned char tableVersion;
        int answer;
        std::vector<std::string> after;  // the boxes after the question, or all of them when none is asked
        std::string memoAfter;
        int restored, failed;
        std::string detail;
    };
    std::string shortHeader = test::DBaseMemoFile(2);
    shortHeader.resize(3);
    std::string blockSizeZero = test::DBaseMemoFile(2);  // dBASE IV: its block size at bytes 20-21
    blockSizeZero[20] = blockSizeZero[21] = 0;
    const std::vector<Case> cases = {
        {"Да", test::DBaseMemoFile(2), 0x83, IDYES, {"Мемо-файл исправлен!"}, test::DBaseMemoFile(6), 1, 0,
         "Исправлено:|/CLIENTS.DBT — мемо-файл: следующий свободный блок 2, по размеру файла 6 — исправлен, копия: "},
        {"Нет", test::DBaseMemoFile(2), 0x83, IDNO, {}, test::DBaseMemoFile(2), 0, 0,
         "Осталось повреждённым:|/CLIENTS.DBT — мемо-файл: следующий свободный блок 2, по размеру файла 6 — вы "
         "ответили «Нет»"},
        {"short", shortHeader, 0x83, IDYES, {"Мемо-файл слишком сильно повреждён: заголовок короче 4 байт."},
         shortHeader, 0, 1,
         "Осталось повреждённым:|/CLIENTS.DBT — мемо-файл: заголовок не читается (заголовок короче 4 байт) — "
         "слишком сильно повреждён"},
        {"block size 0", blockSizeZero, 0x8B, IDYES, {"Мемо-файл слишком сильно повреждён: размер блока 0."},
         blockSizeZero, 0, 1,
         "Осталось повреждённым:|/CLIENTS.DBT — мемо-файл: заголовок не читается (размер блока 0) — слишком "
         "сильно повреждён"},
    };
    auto form = makeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.makeDir(std::string("memo/") + c.what);
        test::TableSpec healthy;
        healthy.version = c.tableVersion;
        healthy.headerCount = healthy.records = 10;
        test::WriteFile(folder + "/CLIENTS.DBF", test::TableBytes(healthy));
        test::WriteFile(folder + "/CLIENTS.DBT", c.memo);
        messages.shown.clear();
        messages.answers = {c.answer};
        const int failedBefore = form->state().FFailedCount;
        form->state().FScanPath = folder;
        form->ScanChosenPath();

        ASSERT_GE(messages.shown.size(), 2u);
        const bool asked = c.restored == 1 || c.answer == IDNO;
        if (asked) {
            const RecordedBox& question = messages.shown[0];
            EXPECT_EQ(question.text, JoinLines({folder + "/CLIENTS.DBT", " ", "Следующий свободный блок в заголовке: 2",
                                                "Блоков по размеру файла: 6", " ",
                                                "Без восстановления новые мемо-записи затрут старые.",
                                                "Копия будет сохранена рядом: CLIENTS.DBT.$$$", " ",
                                                "Восстановить мемо-файл?"}));
            EXPECT_EQ(question.caption, "Мемо-файл испорчен");
            EXPECT_EQ(question.icon, MsgIcon::Warning);
            EXPECT_EQ(question.buttons, MsgButtons::YesNo);
        }
        std::vector<std::string> after;
        for (size_t i = asked ? 1 : 0; i + 1 < messages.shown.size(); ++i) {
            after.push_back(messages.shown[i].text);
            EXPECT_EQ(messages.shown[i].caption, "Сообщение");
            EXPECT_EQ(messages.shown[i].buttons, MsgButtons::Ok);
            EXPECT_EQ(messages.shown[i].icon, asked ? MsgIcon::Warning : MsgIcon::Error);
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(test::ReadFile(folder + "/CLIENTS.DBT"), c.memoAfter);
        EXPECT_EQ(Text(form->Label6), std::to_string(c.restored));
        EXPECT_EQ(form->state().FFailedCount - failedBefore, c.failed);
        const std::vector<std::string> details = messages.shown.back().detailLines();
        const size_t bar = c.detail.find('|');
        ASSERT_EQ(details.size(), 2u);
        EXPECT_EQ(details[0], c.detail.substr(0, bar));
        EXPECT_EQ(details[1].rfind(folder + c.detail.substr(bar + 1), 0), 0u) << details[1];
    }
    EXPECT_EQ(form->journal(), (Journal{dir / "memo/Да/CLIENTS.DBT.$$$"}));
}

// A drive walk's end box tells what that walk met, and the next drive's
// box what the next one did.
TEST_F(MainWindowTest, EachDrivesEndBoxTellsWhatItsOwnWalkMet)
{
    makeDrives(2);
    test::WriteFile(drives[0] + "/A.DBF", Damaged());
    auto form = makeForm();
    checkOnly(*form, {4, 5});
    form->Button1Click();  // Нет to A
    std::vector<RecordedBox> ends;
    for (const RecordedBox& box : messages.shown)
        if (box.text == kDriveDone)
            ends.push_back(box);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].icon, MsgIcon::Information);
    EXPECT_EQ(ends[0].detailLines(), (std::vector<std::string>{"Осталось повреждённым:",
                                                               drives[0] + "/A.DBF — записей в заголовке: 12, "
                                                                           "фактически: 10 — вы ответили «Нет»"}));
    EXPECT_TRUE(ends[1].details.empty());
}

TEST_F(MainWindowTest, FailedCountIsKeptAcrossRuns)
{
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/T.DBF", Torn());
    auto form = makeForm();
    messages.answers = {IDYES, IDYES};
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    form->ScanChosenPath();
    EXPECT_EQ(form->state().FFailedCount, 2);
    EXPECT_EQ(Text(form->Label8), "2");
    EXPECT_EQ(messages.count("База слишком сильно повреждена..."), 2);
}

TEST_F(MainWindowTest, CommandLineFolderIsScannedOnceAtActivation)
{
    const std::string folder = dir.makeDir("bases");
    test::WriteFile(folder + "/T.DBF", Damaged());
    auto form = makeForm({folder, "/ignored/second"});
    EXPECT_TRUE(form->state().FFromCommandLine);
    EXPECT_EQ(form->state().FScanPath, folder);
    EXPECT_TRUE(messages.shown.empty());
    form->show();
    const std::string done = "Проверка баз в пути: " + folder + " завершёна!";
    EXPECT_TRUE(ProcessEventsUntil([&] { return messages.count(done) == 1; }));
    // Activation comes once: coming back to the window scans nothing more.
    form->activateWindow();
    ProcessEventsUntil([] { return false; }, 1200);
    EXPECT_EQ(messages.count(done), 1);
    form->hide();
}

TEST_F(MainWindowTest, BadCommandLineShowsTheUsage)
{
    test::WriteFile(dir / "file.txt", "x");
    for (const std::string& argument : {dir / "missing", dir / "file.txt"}) {
        messages.shown.clear();
        auto form = makeForm({argument});
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, "Сообщение");
        EXPECT_EQ(messages.shown[0].icon, MsgIcon::Error);
        EXPECT_EQ(messages.shown[0].text,
                  "Параметр коммандной строки задан не верно!\r\nОшибка в пути или путь не существует.\r\n \r\n"
                  "Использование:\r\npelmark <Путь к базам>\r\n \r\nПример:\r\npelmark /home/user/bases/");
        EXPECT_FALSE(form->state().FFromCommandLine);
        EXPECT_TRUE(form->state().FScanPath.empty());
    }
}

TEST_F(MainWindowTest, AboutBox)
{
    auto form = makeForm();
    form->Button4->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "О программе");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(messages.shown[0].text.substr(0, messages.shown[0].text.find("Версия")), "Программа:  Pelmark\r\n");
    EXPECT_NE(messages.shown[0].text.find("данных  может не соответствовать \r\n"), std::string::npos);
}

// Enter on a focused button presses it, as Space does.
TEST_F(MainWindowTest, EnterPressesTheFocusedButton)
{
    auto form = makeForm();
    form->show();
    form->Button4->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->Button4, &enter);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "О программе");

    form->CheckBox(3)->setFocus();  // a check box is no button: nothing happens
    QApplication::sendEvent(form->CheckBox(3), &enter);
    EXPECT_EQ(messages.shown.size(), 1u);
    form->hide();
}

// A screen reader hears the window as a frame, the pictures by name, and
// each counter with its caption.
TEST_F(MainWindowTest, WhatAScreenReaderHears)
{
    makeDrives(1);
    test::WriteFile(drives[0] + "/A.DBF", test::DamagedTable());
    auto form = makeForm({drives[0]});
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    for (QLabel* picture : {form->Image1, form->Image2, form->Image3})
        EXPECT_FALSE(picture->accessibleName().isEmpty()) << picture->objectName().toStdString();
    form->ScanChosenPath();
    EXPECT_EQ(form->Label4->accessibleName(), QString::fromUtf8("Проверено файлов: 1"));
    EXPECT_EQ(form->Label6->accessibleName(), QString::fromUtf8("Восстановлено: 0"));
}

TEST_F(MainWindowTest, ExitQuestionNoKeepsTheScanGoing)
{
    const std::string folder = dir.makeDir("bases");
    for (int i = 0; i < 10; ++i)
        test::WriteFile(folder + "/T" + std::to_string(i) + ".DBF", "x");
    auto form = makeForm();
    form->show();
    int points = 0;
    form->setEventPointObserver([&] {
        if (++points == 3)
            form->close();
    });
    messages.answers = {IDNO};
    form->state().FScanPath = folder;
    form->ScanChosenPath();
    EXPECT_EQ(messages.shown[0].text, "Вы действительно желаете выйти из программы?");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(form->state().FCheckedCount, 10);
    EXPECT_EQ(messages.shown.back().kind, RecordedBox::Plain);
    EXPECT_TRUE(form->isVisible());
    form->setEventPointObserver(nullptr);
    messages.answers = {IDYES};
    form->close();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, ExitDuringAScanClosesOnceTheRunHasUnwound)
{
    makeDrives(1);
    test::WriteFile(drives[0] + "/A.DBF", Damaged());
    for (int i = 0; i < 10; ++i)
        test::WriteFile(drives[0] + "/T" + std::to_string(i) + ".DBF", "x");
    auto form = makeForm();
    checkOnly(*form, {4});
    form->show();
    messages.answers = {IDYES, IDYES};  // repair A.DBF if met first; then leave
    int points = 0;
    bool visibleWhileUnwinding = true;
    form->setEventPointObserver([&] {
        ++points;
        if (points == 3)
            form->close();
        if (points > 3)
            visibleWhileUnwinding = visibleWhileUnwinding && form->isVisible();
    });
    form->Button1Click();
    EXPECT_TRUE(visibleWhileUnwinding);
    EXPECT_EQ(messages.count(kDriveDone), 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(form->journal().empty());  // released with the window
}

}  // namespace
}  // namespace pelmark
