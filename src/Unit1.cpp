// TForm1's handlers: start-up, the buttons, the drive boxes and closing.
// The controls are made in Unit1Controls.cpp, the scan runs and what the
// walk shows are in Unit1Runs.cpp.

#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"

#include "platform/Process.h"
#include "repair/journal/JournalToShow.h"
#include "repair/journal/ReportFile.h"
#include "repair/journal/ReportLocation.h"
#include "ui/BusyWait.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/WindowKeys.h"
#include "ui/WindowLook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace pelmark;

namespace {

// Screen readers take the main window for a frame, as any application's
// main window, not for a panel inside one.
QAccessibleInterface* MainWindowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm1") && object != nullptr && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// What the window's walk looks at: every damaged file it may write, of
// every kind, is taken and asked about; one with the read-only mark is
// never asked about, only listed at the end of the run.
LookPolicy WindowPolicy()
{
    LookPolicy policy;
    policy.take = TakePolicy::Always;
    policy.readOnly = ReadOnlyTables::List;
    policy.wantsCompanions = true;  // what every kind finds beside a table is judged
    return policy;
}

}  // namespace

TForm1::TForm1(int argc, char** argv, const MountSource& mounts, HostFiles* host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mounts_(mounts),
      host_(host ? *host : realHost_),
      reportDir_(ReportFolder()),
      record_(reportDir_ + kReportFileName),
      scanner_(state_, Journal, record_, *this, host_, WindowPolicy())
{
    static const bool accessibleAsFrame = [] {
        QAccessible::installFactory(MainWindowAccessible);
        return true;
    }();
    (void)accessibleAsFrame;
    createControls();
    FormCreate(argc, argv);
}

TForm1::~TForm1() = default;

// ---- start-up and closing -------------------------------------------------

void TForm1::FormCreate(int argc, char** argv)
{
    if (argc < 2)
        return;  // no argument: nothing to scan at start
    const std::string argument = CommandLineArgument1(argc, argv);
    if (host_.folderExists(argument)) {
        state_.FScanPath = argument;
        state_.FFromCommandLine = true;
        return;
    }
    Messages().messageBox(this,
                          JoinLines({"Параметр коммандной строки задан не верно!",
                                     "Ошибка в пути или путь не существует.", " ", "Использование:",
                                     "pelmark <Путь к базам>", " ", "Пример:", "pelmark /home/user/bases/"}),
                          "Сообщение", MsgIcon::Error, MsgButtons::Ok);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // restored from the task bar: not a new show
    Guarded([this] { FormShow(); });
    if (!centred_) {
        centred_ = true;
        CentreOnDesktop(*this);
        // Ask for the focus ourselves: with no window manager nobody hands it
        // to us, and the command-line scan waits for it.
        QTimer::singleShot(0, this, [this] {
            activateWindow();
            raise();
        });
        // Some window managers refuse the focus to a new window; the first
        // activation must come all the same.
        QTimer::singleShot(1000, this, [this] {
            if (!activated_) {
                activated_ = true;
                Guarded([this] { FormActivate(); });
            }
        });
    }
}

void TForm1::FormShow()
{
    RefreshDriveBoxes();
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        // Run from the event loop, not from inside the activation handling.
        QTimer::singleShot(0, this, [this] { Guarded([this] { FormActivate(); }); });
    }
}

void TForm1::FormActivate()
{
    if (state_.FFromCommandLine)
        ScanChosenPath();
}

void TForm1::Button4Click()
{
    // The version line is the box's own, as it always was: the program's
    // version is in --version and the manual page.
    Messages().messageBox(
        this,
        JoinLines({"Программа:  Pelmark", "Версия:        1.6 (сборка 0024)", " ",
                   "При отключении эл.питания или сбоях компьютера во время работы ",
                   "с базами данных может быть испорчен заголовок файла базы данных ",
                   "т.е. количество записей базы данных  может не соответствовать ",
                   "количеству записей указанному в заголовке.", " ",
                   "Программа восстанавливает заголовки файлов баз данных.",
                   "При восстановлении испорченных файлов создаются резервные копии ",
                   "в текущем каталоге. Информация о резервных копиях записывается в ", "файл REPORT.TXT", " ",
                   "Pelmark для Linux, Qt 6. Свободная программа, без каких-либо гарантий."}),
        "О программе", MsgIcon::None, MsgButtons::Ok);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closeConfirmed_ && runDepth_ == 0) {
        FormClose();
        event->accept();
        return;
    }
    event->ignore();
    if (closeConfirmed_)
        return;  // already stopping; the window closes when the run is gone
    bool close = false;
    Guarded([&] { close = FormCloseQuery(); });
    if (!close)
        return;
    closeConfirmed_ = true;
    if (runDepth_ > 0) {
        // A run is still below us on the stack: stop it and close once it
        // has unwound (runEnded), never while it still uses this window.
        if (state_.FScanning)
            stopRequest();
        state_.FAbort = true;
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (!PressFocusedButton(*this, event))
        QWidget::keyPressEvent(event);
}

bool TForm1::FormCloseQuery()
{
    return Messages().messageBox(this, "Вы действительно желаете выйти из программы?", "Сообщение",
                                 MsgIcon::Question, MsgButtons::YesNo) == IDYES;
}

void TForm1::FormClose()
{
    Journal.clear();
}

// ---- the buttons ---------------------------------------------------------------

void TForm1::Button1Click()
{
    if (state_.FScanning)
        stopRequest();
    else
        driveScan();
}

void TForm1::ScanChosenPath()
{
    if (state_.FScanning)
        stopRequest();
    else if (!state_.FScanPath.empty())
        pathScan();
}

void TForm1::stopRequest()
{
    state_.FAbort = true;
    state_.FScanning = false;
    showScanLook();
    state_.FCheckedCount = 0;
    state_.FRestoredCount = 0;
}

void TForm1::Button2Click()
{
    TForm3 form3(mounts_, this);
    form3.exec();
    if (form3.FCancelled)
        return;
    state_.FScanPath = form3.FChosenPath;
    ScanChosenPath();
    // form3 goes only now, after the scan it started.
}

void TForm1::Button3Click()
{
    const pelmark::Journal shown = journalToShow();
    if (shown.empty()) {
        Messages().messageBox(this, "Журнал пуст! Нечего показывать.", "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    TForm2 form2(shown, reportDir_, host_, this);
    form2.exec();
}

pelmark::Journal TForm1::journalToShow() const
{
    std::vector<std::string> lines;
    try {
        BusyWait waiting;
        lines = ReadReportFile(reportDir_ + kReportFileName, kReportLockPatience, [&] { waiting.step(); });
    } catch (const Exception& e) {
        ShowUncaughtError(e);  // the journal this run has is still shown
        return Journal;
    }
    return JournalToShow(lines, Journal);
}

// ---- drive boxes ------------------------------------------------------------

void TForm1::RefreshDriveBoxes()
{
    driveMap_ = DriveMap::fromSource(mounts_);
    std::vector<QString> offered;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const int type = driveMap_.typeOf(letter);
        if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_REMOTE)
            offered.push_back(QString::fromStdString(DriveMap::nameOf(letter)));
    }
    for (QCheckBox* box : CheckBoxes) {
        if (std::find(offered.begin(), offered.end(), box->text()) == offered.end())
            box->setEnabled(false);
    }
    for (int i = 0; i < 26; ++i) {
        const std::string point = driveMap_.drive(static_cast<char>('A' + i)).mountPoint;
        CheckBoxes[static_cast<size_t>(i)]->setToolTip(QString::fromUtf8(point.c_str()));
    }
    CheckBox(27)->setEnabled(true);
}

void TForm1::CheckBox27Click()
{
    FAllToggle = !FAllToggle;
    const bool check = FAllToggle;
    for (QCheckBox* box : CheckBoxes)
        if (box->isEnabled())
            box->setChecked(check);
}

int TForm1::CountCheckedBoxes() const
{
    return static_cast<int>(std::count_if(CheckBoxes.begin(), CheckBoxes.end(),
                                          [](const QCheckBox* box) { return box->isChecked(); }));
}
