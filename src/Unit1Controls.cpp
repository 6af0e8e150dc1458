// TForm1's controls, as the window lays them out, and how they show a run:
// the busy and idle looks, the counters, the progress frames.

#include "Unit1.h"

#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/WindowLook.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace pelmark;

namespace {

// Frame n (1 to 3) is kFrameResources[n - 1]; flushDisplay indexes frames_ the same way.
const char* const kFrameResources[] = {":/Step1", ":/Step2", ":/Step3"};

// adjustSize lets the label grow past its 8-pixel starting width, so a value like 1234 still shows
// in full.
void SayCounter(QLabel* counter, const QLabel* caption, int32_t value)
{
    counter->setText(QString::number(value));
    counter->adjustSize();
    // Read out as "Проверено файлов: 12", the caption and its value.
    counter->setAccessibleName(caption->text() + QLatin1Char(' ') + counter->text());
}

}  // namespace

void TForm1::createControls()
{
    setObjectName("Form1");
    setWindowTitle(U("Восстановление баз данных"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    setFixedSize(459, 231);

    // In creation order: the order runs visit the boxes in.
    createPictures();
    createLabels();
    createButtons();
    createDriveBoxes();
    setTabOrder();
    connectHandlers();
}

void TForm1::createPictures()
{
    // An empty resource leaves the label with no pixmap. Image3 gets its first frame from
    // flushDisplay, which checks for that null pixmap.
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
    // At start only Image1, the idle picture, shows; showBusyPictures swaps them for a walk.
    Image2->hide();
    Image3 = picture("Image3", {112, 64, 33, 33}, QString(), "Ход проверки");
    Image3->hide();
    // The three frames are loaded once here; a run only picks one by number.
    for (size_t i = 0; i < frames_.size(); ++i)
        frames_[i] = TransparentBitmap(kFrameResources[i]);
}

void TForm1::createLabels()
{
    auto label = [&](const char* name, QRect geometry, const char* text) {
        auto* l = new QLabel(U(text), this);
        l->setObjectName(name);
        l->setGeometry(geometry);
        l->setFont(WindowFont(FontWeight::Bold));
        controls_.push_back(l);
        return l;
    };
    // A counter starts at "0" with its colour and a spoken name taken from its caption, so the
    // caption label must be made first (Label3 before Label4).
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
    // Lowered so that Label1, which lies inside the panel, is drawn above it.
    Bevel1->lower();
    controls_.push_back(Bevel1);
}

void TForm1::createButtons()
{
    auto button = [&](const char* name, int left, const char* text, const char* hint) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(name);
        b->setGeometry(left, 192, 75, 25);
        b->setFont(WindowFont(FontWeight::Bold));
        b->setToolTip(U(hint));
        // With autoDefault off, Enter is left to keyPressEvent instead of being taken by a default
        // button.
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
    // Nine columns and three rows: box i goes to column i % 9 and row i / 9. For example, i = 10
    // ("K:") lands at 136, 144. "Все" (i = 26) takes the last slot, 416, 168, and is wider.
    static const int kColumns[] = {96, 136, 176, 216, 256, 296, 336, 376, 416};
    static const int kRows[] = {120, 144, 168};
    for (int i = 0; i < 27; ++i) {
        const bool all = i == 26;
        auto* box = new QCheckBox(all ? U("Все") : DriveMap::nameOf(static_cast<char>('A' + i)).c_str(), this);
        box->setObjectName(QString("CheckBox%1").arg(i + 1));
        box->setFont(WindowFont(FontWeight::Bold));
        box->setGeometry(all ? QRect(416, 168, 41, 17) : QRect(kColumns[i % 9], kRows[i / 9], 33, 17));
        if (all)
            box->setToolTip(U("Выбрать все доступные диски"));
        CheckBoxes[static_cast<size_t>(i)] = box;
        controls_.push_back(box);
    }
    // Box 3 is the "C:" box (index 2), checked at start.
    CheckBox(3)->setChecked(true);
}

void TForm1::setTabOrder()
{
    // Tab runs Button1 to Button4, then the boxes from "A:" to "Все".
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
    // This fires on every toggle of "Все". Each toggle flips FAllToggle and sets every enabled box
    // to match.
    connect(CheckBox(27), &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox27Click(); }); });
}

// ---- how a run shows ------------------------------------------------------

void TForm1::showScanLook()
{
    // Busy: Button1 stops the run, the other buttons wait for its end.
    const bool busy = state_.FScanning;
    Button1->setText(busy ? U("Прервать") : U("Проверка"));
    Button2->setEnabled(!busy);
    Button3->setEnabled(!busy);
    Button4->setEnabled(!busy);
    // In the busy look the pictures are left as they are.
    if (busy)
        return;  // the busy pictures come with each walk (showBusyPictures)
    // Going back to idle resets to frame 1 and flushes, so a pending checked count still reaches
    // its label.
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

void TForm1::showCountersAtStart()
{
    // Set to 0, the counters must show 0: the old numbers would show the
    // last run's repairs as this run's.
    pendingChecked_ = 0;
    flushDisplay();
    showRestoredCount(0);
}

void TForm1::showCheckedCount(int32_t value)
{
    // Only recorded; the label changes at the next flushDisplay, and of several calls between
    // flushes only the last value shows.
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
    // Like the checked count, the frame is only shown at the next flush.
    pendingFrame_ = frame;
}

void TForm1::flushDisplay()
{
    pacer_.repainted();
    if (pendingChecked_) {
        SayCounter(Label4, Label3, *pendingChecked_);
        pendingChecked_.reset();
    }
    // The first flush sets the picture through the null check, because pendingFrame_ and
    // shownFrame_ both start at 1.
    if (pendingFrame_ != shownFrame_ || Image3->pixmap().isNull()) {
        Image3->setPixmap(frames_[static_cast<size_t>(pendingFrame_ - 1)]);
        shownFrame_ = pendingFrame_;
    }
}
