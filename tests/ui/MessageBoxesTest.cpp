// The real boxes, driven from a timer while they are open.

#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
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

TEST(MessageBoxes, YesNoQuestionInRussianWithLines)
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
}

TEST(MessageBoxes, PlainWindowClosesOnEnterAndOnEsc)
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

TEST(MessageBoxes, GeneralErrorBox)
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

TEST(MessageBoxes, GuardedShowsWhatEscapesAHandler)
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
