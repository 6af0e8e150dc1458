// The real boxes, driven from a timer while they are open.

#include "ui/MessageBoxes.h"

#include "support/WindowTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pelmark {
namespace {

// Runs `act` on the modal window once it is open.
void WhenOpen(std::function<void(QWidget&)> act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget())
            act(*modal);
    });
}

void Press(QWidget& window, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

std::vector<QString> ButtonTexts(QMessageBox& box)
{
    std::vector<QString> texts;
    for (QAbstractButton* b : box.buttons())
        texts.push_back(b->text());
    return texts;
}

class MessageBoxesTest : public test::WindowTest {};

TEST_F(MessageBoxesTest, YesNoQuestionInRussianWithLines)
{
    QtMessageBoxes boxes;
    QString shownText, title;
    std::vector<QString> buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int width = 0;
    WhenOpen([&](QWidget& w) {
        auto& box = static_cast<QMessageBox&>(w);
        width = box.width();
        shownText = box.text();
        title = box.windowTitle();
        buttons = ButtonTexts(box);
        icon = box.icon();
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QString::fromUtf8("Нет"))
                b->click();
    });
    const int answer = boxes.messageBox(nullptr, JoinLines({"первая", " ", "третья"}), "База данных испорчена",
                                        MsgIcon::Warning, MsgButtons::YesNo);
    EXPECT_EQ(answer, IDNO);
    // Wide enough for its caption, so no window manager has to cut it.
    EXPECT_GE(width, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 100);
    EXPECT_EQ(shownText, QString::fromUtf8("первая\n \nтретья"));
    EXPECT_EQ(title, QString::fromUtf8("База данных испорчена"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(std::count(buttons.begin(), buttons.end(), QString::fromUtf8("Да")));

    WhenOpen([](QWidget& w) { Press(w, Qt::Key_Return); });  // Yes is the default
    EXPECT_EQ(boxes.messageBox(nullptr, "?", "c", MsgIcon::Question, MsgButtons::YesNo), IDYES);
    WhenOpen([](QWidget& w) { Press(w, Qt::Key_Escape); });
    EXPECT_EQ(boxes.messageBox(nullptr, "?", "c", MsgIcon::Question, MsgButtons::YesNo), IDNO);
    // Where Да would lose the user's writes, Enter answers Нет.
    WhenOpen([](QWidget& w) { Press(w, Qt::Key_Return); });
    EXPECT_EQ(boxes.messageBox(nullptr, "?", "c", MsgIcon::Warning, MsgButtons::YesNo, {IDNO, {}}), IDNO);
}

// The end of a run with something to tell: «Подробности» (our own word, not
// Qt's) shows the lines under the text and hides them again, and never
// closes the window; OK does, as before. With nothing to tell there is no
// such button.
TEST_F(MessageBoxesTest, DetailsAreShownOnRequestAndCloseNothing)
{
    QtMessageBoxes boxes;
    const std::vector<std::string> details = {"/d/A.DBF — записей в заголовке: 12, фактически: 10 — повреждена",
                                              "/d/shut/ — папка не прочитана — Ошибка: EInOutError File access denied"};
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "the plain message window" : "a message box");
        QString button, shown;
        bool hiddenAtFirst = false, stayedOpen = false, hiddenAgain = false;
        WhenOpen([&](QWidget& w) {
            auto* details = w.findChild<QPushButton*>("DetailsButton");
            auto* lines = w.findChild<QPlainTextEdit*>("Details");
            if (details == nullptr || lines == nullptr)
                return;
            button = details->text();
            hiddenAtFirst = lines->isHidden();
            details->click();
            shown = lines->isVisible() ? lines->toPlainText() : QString();
            stayedOpen = w.isVisible();
            details->click();
            hiddenAgain = lines->isHidden();
            Press(w, Qt::Key_Return);
        });
        if (plain)
            boxes.plainMessage("Проверка баз в пути: /d/ завершёна!", details);
        else
            boxes.messageBox(nullptr, "Проверка баз завершёна.", "Сообщение", MsgIcon::Information, MsgButtons::Ok,
                             {IDYES, details});
        EXPECT_EQ(button, QString::fromUtf8("Подробности"));
        EXPECT_TRUE(hiddenAtFirst);
        EXPECT_EQ(shown, QString::fromUtf8((details[0] + "\n" + details[1]).c_str()));
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(hiddenAgain);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    bool anyButton = true;
    WhenOpen([&](QWidget& w) {
        anyButton = w.findChild<QPushButton*>("DetailsButton") != nullptr;
        Press(w, Qt::Key_Return);
    });
    boxes.plainMessage("Проверка баз в пути: /d/ завершёна!");
    EXPECT_FALSE(anyButton);
}

TEST_F(MessageBoxesTest, PlainWindowClosesOnEnterAndOnEsc)
{
    QtMessageBoxes boxes;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString title, text;
        bool hasIcon = true;
        WhenOpen([&, key](QWidget& w) {
            title = w.windowTitle();
            const auto labels = w.findChildren<QLabel*>();
            hasIcon = labels.size() != 1;
            if (!labels.isEmpty())
                text = labels.front()->text();
            Press(w, key);
        });
        boxes.plainMessage("Проверка баз в пути: /x/ завершёна!");
        EXPECT_EQ(title, "Pelmark");
        EXPECT_EQ(text, QString::fromUtf8("Проверка баз в пути: /x/ завершёна!"));
        EXPECT_FALSE(hasIcon);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(MessageBoxesTest, GeneralErrorBox)
{
    QtMessageBoxes boxes;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenOpen([&](QWidget& w) {
        auto& box = static_cast<QMessageBox&>(w);
        title = box.windowTitle();
        icon = box.icon();
        Press(w, Qt::Key_Return);
    });
    boxes.errorBox("I/O error 32.");
    EXPECT_EQ(title, "Pelmark");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(MessageBoxesTest, GuardedShowsWhatEscapesAHandler)
{
    struct Recorder : MessageBoxes {
        std::vector<std::string> errors;
        int messageBox(QWidget*, const std::string&, const std::string&, MsgIcon, MsgButtons,
                       const BoxExtras&) override
        {
            return IDOK;
        }
        void plainMessage(const std::string&, const std::vector<std::string>&) override {}
        void errorBox(const std::string& text) override { errors.push_back(text); }
    } recorder;
    MessageBoxes* previous = SetMessages(&recorder);
    Guarded([] { throw EInOutError(32); });
    Guarded([] { throw EDivByZero(); });
    Guarded([] { throw std::runtime_error("odd)"); });
    SetMessages(previous);
    EXPECT_EQ(recorder.errors, (std::vector<std::string>{"I/O error 32.", "Division by zero.", "odd)"}));
}

}  // namespace
}  // namespace pelmark
