#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"

#include "ui/BusyWait.h"
#include "ui/MessageBoxes.h"
#include "platform/Process.h"
#include "ui/WindowKeys.h"
#include "ui/WindowLook.h"
#include "repair/format/NameMatch.h"
#include "repair/journal/JournalToShow.h"
#include "repair/journal/ReportFile.h"
#include "repair/journal/ReportLocation.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace pelmark;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string Bytes(const QString& text)
{
    return text.toUtf8().toStdString();
}

const char* const kFrameResources[] = {":/Step1", ":/Step2", ":/Step3"};

// Processing pending events costs a poll and its dispatch, more than a whole
// entry of the walk; a point of the walk processes them only when this much
// has passed since they last were. No one can tell a 2 ms delay.
constexpr qint64 kEventIntervalNs = 2'000'000;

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

void SayCounter(QLabel* counter, const QLabel* caption, int32_t value)
{
    counter->setText(QString::number(value));
    counter->adjustSize();
    // Read out as "Проверено файлов: 12", the caption and its value.
    counter->setAccessibleName(caption->text() + QLatin1Char(' ') + counter->text());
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

void TForm1::createControls()
{
    setObjectName("Form1");
    setWindowTitle(U("Восстановление баз данных"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    setFixedSize(459, 231);

    // In the design's creation order: the order runs visit the boxes in.
    createPictures();
    createLabels();
    createButtons();
    createDriveBoxes();
    setTabOrder();
    connectHandlers();
    sinceRepaint_.start();
    sinceEvents_.start();
}

void TForm1::createPictures()
{
    auto picture = [&](const char* name, QRect geometry, const QString& resource, const char* spoken) {
        auto* image = new QLabel(this);
        image->setObjectName(name);
        image->setGeometry(geometry);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->setAccessibleName(U(spoken));
        if (!resource.isEmpty())
            image->setPixmap(TransparentBitmap(resource));
        controls_.push_back(image);
        return image;
    };
    Image1 = picture("Image1", {40, 40, 32, 32}, ":/Idle", "Программа ждёт");
    Image2 = picture("Image2", {8, 8, 105, 105}, ":/Busy", "Идёт проверка");
    Image2->hide();
    Image3 = picture("Image3", {112, 64, 33, 33}, QString(), "Ход проверки");
    Image3->hide();
    for (size_t i = 0; i < frames_.size(); ++i)
        frames_[i] = TransparentBitmap(kFrameResources[i]);
}

void TForm1::createLabels()
{
    auto label = [&](const char* name, QRect geometry, const char* text) {
        auto* l = new QLabel(U(text), this);
        l->setObjectName(name);
        l->setGeometry(geometry);
        l->setFont(WindowFont(true));
        controls_.push_back(l);
        return l;
    };
    auto counter = [&](const char* name, QRect geometry, const char* colour, const QLabel* caption) {
        QLabel* l = label(name, geometry, "0");
        l->setStyleSheet(QString("color: %1;").arg(colour));
        SayCounter(l, caption, 0);
        return l;
    };

    Label1 = label("Label1", {144, 16, 238, 26}, "После восстановления баз данных произведите восстановление индексов");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label2 = label("Label2", {48, 120, 36, 13}, "Диск:");
    Label3 = label("Label3", {192, 56, 118, 13}, "Проверено файлов:");
    Label4 = counter("Label4", {328, 56, 8, 13}, "blue", Label3);
    Label5 = label("Label5", {192, 72, 96, 13}, "Восстановлено:");
    Label6 = counter("Label6", {328, 72, 8, 13}, "green", Label5);
    Label7 = label("Label7", {192, 88, 115, 13}, "Не восстановлено:");
    Label8 = counter("Label8", {328, 88, 8, 13}, "red", Label7);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(136, 8, 257, 41);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->lower();
    controls_.push_back(Bevel1);
}

void TForm1::createButtons()
{
    auto button = [&](const char* name, int left, const char* text, const char* hint) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(name);
        b->setGeometry(left, 192, 75, 25);
        b->setFont(WindowFont(true));
        b->setToolTip(U(hint));
        b->setAutoDefault(false);
        controls_.push_back(b);
        return b;
    };
    Button1 = button("Button1", 72, "Проверка", "Запустить проверку на выбранных дисков");
    Button2 = button("Button2", 152, "Выбор", "Выбрать диреуторию для проверки...");
    Button3 = button("Button3", 232, "Журнал", "Показать детальный журнал отчёта по исправленным базам");
    Button4 = button("Button4", 312, "Справка", "Показать краткую информацию о программе");
}

void TForm1::createDriveBoxes()
{
    static const int kColumns[] = {96, 136, 176, 216, 256, 296, 336, 376, 416};
    static const int kRows[] = {120, 144, 168};
    for (int i = 0; i < 27; ++i) {
        const bool all = i == 26;
        auto* box = new QCheckBox(all ? U("Все") : DriveMap::nameOf(static_cast<char>('A' + i)).c_str(), this);
        box->setObjectName(QString("CheckBox%1").arg(i + 1));
        box->setFont(WindowFont(true));
        box->setGeometry(all ? QRect(416, 168, 41, 17) : QRect(kColumns[i % 9], kRows[i / 9], 33, 17));
        if (all)
            box->setToolTip(U("Выбрать все доступные диски"));
        CheckBoxes[static_cast<size_t>(i)] = box;
        controls_.push_back(box);
    }
    CheckBox(3)->setChecked(true);
}

void TForm1::setTabOrder()
{
    QWidget* previous = Button1;
    for (QWidget* next : {static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
                          static_cast<QWidget*>(Button4)}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    for (QCheckBox* box : CheckBoxes) {
        QWidget::setTabOrder(previous, box);
        previous = box;
    }
}

void TForm1::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
    connect(CheckBox(27), &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox27Click(); }); });
}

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

void TForm1::runEnded()
{
    if (closeConfirmed_ && runDepth_ == 0)
        QTimer::singleShot(0, this, [this] { close(); });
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

// ---- scan runs ----------------------------------------------------------------

namespace {

// Counts a run on the call stack for as long as it is there, errors included.
class RunOnStack {
public:
    RunOnStack(int& depth, std::function<void()> ended) : depth_(depth), ended_(std::move(ended)) { ++depth_; }
    ~RunOnStack()
    {
        --depth_;
        ended_();
    }
    RunOnStack(const RunOnStack&) = delete;
    RunOnStack& operator=(const RunOnStack&) = delete;

private:
    int& depth_;
    std::function<void()> ended_;
};

}  // namespace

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
    setIdleLook();
    state_.FCheckedCount = 0;
    state_.FRestoredCount = 0;
}

void TForm1::setBusyLook()
{
    Button1->setText(U("Прервать"));
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    state_.FScanning = true;
}

void TForm1::setIdleLook()
{
    Button1->setText(U("Проверка"));
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    state_.FScanning = false;
    pendingFrame_ = 1;
    flushDisplay();
    Image1->show();
    Image2->hide();
    Image3->hide();
}

void TForm1::showBusyPictures()
{
    Image1->hide();
    Image2->show();
    Image3->show();
    pendingFrame_ = 1;
    flushDisplay();
    processEventsNow();
}

void TForm1::driveScan()
{
    if (CountCheckedBoxes() == 0) {
        Messages().messageBox(this, "Для поика не выбрано ни одного диска!", "Сообщение", MsgIcon::Error,
                              MsgButtons::Ok);
        return;
    }
    RunOnStack run(runDepth_, [this] { runEnded(); });
    state_.FAbort = false;
    setBusyLook();
    state_.FCheckedCount = 0;
    state_.FRestoredCount = 0;
    showCountersAtStart();
    const std::unique_ptr<LookAheadPool> lookAhead = lookAheadForRun();

    const size_t count = controls_.size();
    for (size_t i = 0; i < count; ++i) {
        auto* box = qobject_cast<QCheckBox*>(controls_[i]);
        if (box == nullptr || !box->isChecked())
            continue;
        showBusyPictures();
        RunDetails details;
        scanner_.ScanFolder(driveMap_.toPath(Bytes(box->text())), kTablePattern, lookAhead.get(), &details.events());
        lastWalkLookedAhead_ = lookAhead && lookAhead->lookingAhead();
        processEventsNow();
        if (!closeConfirmed_)
            messageBox("Проверка баз завершёна.", MessageCaption(), MsgIcon::Information, MsgButtons::Ok,
                       {IDYES, details.lines()});
    }
    state_.FAbort = false;
    setIdleLook();
}

void TForm1::pathScan()
{
    RunOnStack run(runDepth_, [this] { runEnded(); });
    state_.FAbort = false;
    setBusyLook();
    state_.FCheckedCount = 0;
    state_.FRestoredCount = 0;
    showCountersAtStart();

    for (QWidget* control : controls_)
        if (auto* box = qobject_cast<QCheckBox*>(control); box && box->isChecked())
            box->setChecked(false);
    for (QCheckBox* box : CheckBoxes)
        box->setEnabled(false);
    showBusyPictures();

    const std::string path = state_.FScanPath;  // a nested run may change it
    RunDetails details;
    {
        const std::unique_ptr<LookAheadPool> lookAhead = lookAheadForRun();
        scanner_.ScanFolder(path, kTablePattern, lookAhead.get(), &details.events());
        lastWalkLookedAhead_ = lookAhead && lookAhead->lookingAhead();
    }
    processEventsNow();
    if (!closeConfirmed_)
        plainMessage("Проверка баз в пути: " + path + " завершёна!", details.lines());

    for (QCheckBox* box : CheckBoxes)
        box->setEnabled(true);
    RefreshDriveBoxes();
    state_.FAbort = false;
    setIdleLook();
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

// ---- what the walk shows ------------------------------------------------------

int TForm1::messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                       const BoxExtras& extras)
{
    flushDisplay();
    processEventsNow();
    const int answer = Messages().messageBox(this, text, caption, icon, buttons, extras);
    processEventsNow();
    return answer;
}

void TForm1::plainMessage(const std::string& text, const std::vector<std::string>& details)
{
    flushDisplay();
    processEventsNow();
    Messages().plainMessage(text, details);
    processEventsNow();
}

bool TForm1::askRepair(const FileFinding&, const RepairQuestion& question)
{
    return messageBox(question.text, question.caption, MsgIcon::Warning, MsgButtons::YesNo) == IDYES;
}

void TForm1::repairRefused(const FileFinding& finding)
{
    // The run's list has it from its verdict: "слишком сильно повреждена".
    messageBox(finding.kind->tooDamagedText(), MessageCaption(), MsgIcon::Error, MsgButtons::Ok);
    state_.FFailedCount += 1;
    showFailedCount(state_.FFailedCount);
}

void TForm1::fileRepaired(const FileFinding& finding)
{
    messageBox(finding.kind->repairedText(), MessageCaption(), MsgIcon::Warning, MsgButtons::Ok,
               {IDYES, finding.kind->repairedDetails(finding)});
    state_.FRestoredCount += 1;
    showRestoredCount(state_.FRestoredCount);
}

void TForm1::fileFailed(const FileFinding&, const Failure& failure)
{
    plainMessage(failure.message);
}

void TForm1::showCountersAtStart()
{
    // The design sets the counters to 0 and leaves the old numbers on
    // screen, which shows the last run's repairs as this run's.
    pendingChecked_ = 0;
    flushDisplay();
    showRestoredCount(0);
}

void TForm1::showCheckedCount(int32_t value)
{
    pendingChecked_ = value;
}

void TForm1::showRestoredCount(int32_t value)
{
    SayCounter(Label6, Label5, value);
}

void TForm1::showFailedCount(int32_t value)
{
    SayCounter(Label8, Label7, value);
}

void TForm1::showFrame(int frame)
{
    pendingFrame_ = frame;
}

std::unique_ptr<LookAheadPool> TForm1::lookAheadForRun()
{
    if (lookAheadWorkers_ <= 1 || &host_ != &realHost_)
        return nullptr;
    LookAheadSettings settings;
    settings.workers = lookAheadWorkers_;
    settings.stopAsked = [this] { return state_.FAbort; };
    // While the walk waits for a look from a share, the window answers as
    // quickly as it does between two entries.
    settings.waitTick = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(kEventIntervalNs));
    settings.whileWaiting = [this] { processEventsNow(); };
    return std::make_unique<LookAheadPool>(std::move(settings));
}

void TForm1::processPendingEvents()
{
    // Every point of the walk comes here; events are processed at once
    // while a stop is on its way, else once the interval has passed.
    if (eventPointObserver_)
        eventPointObserver_();
    if (!state_.FAbort && sinceEvents_.nsecsElapsed() < kEventIntervalNs)
        return;
    processEventsNow();
}

void TForm1::processEventsNow()
{
    if (sinceRepaint_.elapsed() >= 16)
        flushDisplay();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceEvents_.restart();
    if (processingObserver_)
        processingObserver_();
}

void TForm1::flushDisplay()
{
    sinceRepaint_.restart();
    if (pendingChecked_) {
        SayCounter(Label4, Label3, *pendingChecked_);
        pendingChecked_.reset();
    }
    if (pendingFrame_ != shownFrame_ || Image3->pixmap().isNull()) {
        Image3->setPixmap(frames_[static_cast<size_t>(pendingFrame_ - 1)]);
        shownFrame_ = pendingFrame_;
    }
}
