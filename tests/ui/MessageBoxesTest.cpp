// The real boxes, driven from a timer while they are open.

#include "ui/MessageBoxes.h"

#include "repair/kinds/CountKind.h"
#include "ui/BoxWindow.h"

#include "support/WindowTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pelmark {
namespace {

// Runs `act` on the modal window once it is open.
void WhenOpen(std::function<void(QWidget&)> act)
{
    // The zero-delay timer fires only once an event loop runs, and here that is the modal box's
    // own loop. So WhenOpen must be called before the call that shows the box. If nothing modal is
    // active when the timer fires, act never runs and the test's captured values keep their
    // starting ones.
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget())
            act(*modal);
    });
}

// Sends only a press, with no release, synchronously to the window itself rather than to its
// focused child. The box's own key handling therefore decides what Return and Escape answer.
void Press(QWidget& window, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

// Captions in the order BoxWindow::buttons() gives them, with mnemonic ampersands left in.
std::vector<QString> ButtonTexts(const BoxWindow& box)
{
    std::vector<QString> texts;
    for (QPushButton* b : box.buttons())
        texts.push_back(b->text());
    return texts;
}

// Compares the whole caption, ampersand included: "&Да" finds the button, but "Да" would not.
// Returns null when no caption matches.
QPushButton* ButtonNamed(const BoxWindow& box, const char* text)
{
    for (QPushButton* b : box.buttons())
        if (b->text() == QString::fromUtf8(text))
            return b;
    return nullptr;
}

class MessageBoxesTest : public test::WindowTest {};

TEST_F(MessageBoxesTest, YesNoQuestionInRussianWithLines)
{
    QtMessageBoxes boxes;
    QString shownText, title;
    std::vector<QString> buttons;
    QKeySequence yesKey, noKey;
    MsgIcon icon = MsgIcon::None;
    int width = 0;
    // Every value is copied into a local while the box is still open, because the box is gone once
    // messageBox returns. Clicking No comes last because it ends the box.
    WhenOpen([&](QWidget& w) {
        auto& box = dynamic_cast<BoxWindow&>(w);
        width = box.width();
        shownText = box.findChild<QTextEdit*>("Text")->toPlainText();
        title = box.windowTitle();
        buttons = ButtonTexts(box);
        icon = box.icon();
        if (QPushButton* yes = ButtonNamed(box, "&Да"))
            yesKey = yes->shortcut();
        if (QPushButton* no = ButtonNamed(box, "&Нет")) {
            noKey = no->shortcut();
            no->click();
        }
    });
    // The middle line is a single space, and the shown text keeps it as a line of its own between
    // two newlines.
    const int answer = boxes.messageBox(nullptr, JoinLines({"первая", " ", "третья"}), "База данных испорчена",
                                        MsgIcon::Warning, MsgButtons::YesNo);
    // IDNO comes from the No click made inside the callback.
    EXPECT_EQ(answer, IDNO);
    // Wide enough for its caption, so no window manager has to cut it.
    EXPECT_GE(width, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 100);
    EXPECT_EQ(shownText, QString::fromUtf8("первая\n \nтретья"));
    EXPECT_EQ(title, QString::fromUtf8("База данных испорчена"));
    EXPECT_EQ(icon, MsgIcon::Warning);
    EXPECT_EQ(buttons.size(), 2u);
    // Qt's own Russian words and mnemonics: Alt+Д, Alt+Н.
    EXPECT_EQ(yesKey, QKeySequence(Qt::ALT | Qt::Key(0x0414)));
    EXPECT_EQ(noKey, QKeySequence(Qt::ALT | Qt::Key(0x041D)));

    // The test focuses no button, so the answer to Return shows which button the box itself made
    // the default.
    WhenOpen([](QWidget& w) { Press(w, Qt::Key_Return); });  // Yes is the default
    EXPECT_EQ(boxes.messageBox(nullptr, "?", "c", MsgIcon::Question, MsgButtons::YesNo), IDYES);
    // For a YesNo box, Escape gives IDNO, the same answer as No.
    WhenOpen([](QWidget& w) { Press(w, Qt::Key_Escape); });
    EXPECT_EQ(boxes.messageBox(nullptr, "?", "c", MsgIcon::Question, MsgButtons::YesNo), IDNO);
    // Where Да would lose the user's writes, Enter answers Нет.
    WhenOpen([](QWidget& w) { Press(w, Qt::Key_Return); });
    // The extras' first member names the answer Enter gives, here IDNO. Its empty second member
    // means the box has no details.
    EXPECT_EQ(boxes.messageBox(nullptr, "?", "c", MsgIcon::Warning, MsgButtons::YesNo, {IDNO, {}}), IDNO);
}

// The end of a run with something to tell: a plain button beside OK, in
// Qt's own words, shows the list under the buttons and hides it again,
// never closes the window, and moves neither OK nor the window. With
// nothing to tell there is no such button.
TEST_F(MessageBoxesTest, DetailsOpenBesideOkAndMoveNothing)
{
    QtMessageBoxes boxes;
    const Details details = {{"Осталось повреждённым:", {"/d/A.DBF — записей в заголовке: 12, фактически: 10 — вы "
                                                         "ответили «Нет»"}},
                             {"Не прочитано:", {"/d/shut/ — нет права чтения"}}};
    // Runs the same checks on both windows that can carry details: a message box and the plain
    // window.
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "the plain message window" : "a message box");
        QString before, after, shown;
        // The flags start at the values that fail their expectations (checkable true, the others
        // false), so a callback that returns early fails the test instead of passing it.
        bool inTheButtonRow = false, checkable = true, hiddenAtFirst = false, stayedOpen = false, hiddenAgain = false;
        QPoint okBefore, okAfter, cornerBefore, cornerAfter;
        QSize sizeBefore, sizeAfter;
        WhenOpen([&](QWidget& w) {
            // The details button, the details text and OK are found by object name and caption. If
            // any of them is missing, the callback returns before touching the box.
            auto* button = w.findChild<QPushButton*>("DetailsButton");
            auto* lines = w.findChild<QTextEdit*>("Details");
            auto* ok = ButtonNamed(dynamic_cast<BoxWindow&>(w), "OK");
            if (button == nullptr || lines == nullptr || ok == nullptr)
                return;
            inTheButtonRow = qobject_cast<QDialogButtonBox*>(button->parentWidget()) != nullptr &&
                             button->parentWidget() == ok->parentWidget();
            checkable = button->isCheckable();
            before = button->text();
            hiddenAtFirst = lines->isHidden();
            // OK's position is taken in screen coordinates, so a move of the whole window also
            // counts as a move of OK.
            okBefore = ok->mapToGlobal(QPoint());
            cornerBefore = w.pos();
            sizeBefore = w.size();
            button->click();
            // Lets the relayout and resize caused by the click finish before the positions and
            // size are read a second time.
            QApplication::processEvents();
            after = button->text();
            shown = lines->isVisible() ? lines->toPlainText() : QString();
            okAfter = ok->mapToGlobal(QPoint());
            cornerAfter = w.pos();
            sizeAfter = w.size();
            stayedOpen = w.isVisible();
            // The second click must hide the list again. Return then closes the box through its
            // default button.
            button->click();
            hiddenAgain = lines->isHidden();
            Press(w, Qt::Key_Return);
        });
        if (plain)
            boxes.plainMessage("Проверка баз в пути: /d/ завершёна!", details);
        else
            boxes.messageBox(nullptr, "Проверка баз завершёна.", "Сообщение", MsgIcon::Information, MsgButtons::Ok,
                             {IDYES, details});
        EXPECT_TRUE(inTheButtonRow);
        EXPECT_FALSE(checkable);
        EXPECT_EQ(before, QString::fromUtf8("Показать подробности..."));
        EXPECT_EQ(after, QString::fromUtf8("Скрыть подробности..."));
        EXPECT_TRUE(hiddenAtFirst);
        EXPECT_EQ(shown, QString::fromUtf8("Осталось повреждённым:\n/d/A.DBF — записей в заголовке: 12, фактически: "
                                           "10 — вы ответили «Нет»\nНе прочитано:\n/d/shut/ — нет права чтения"));
        // Moved at most by what the window grew (the test screen is small).
        const QSize growth = sizeAfter - sizeBefore;
        EXPECT_GT(growth.height(), 0);
        for (const auto& [moved, what] : {std::pair{okAfter - okBefore, "OK"}, {cornerAfter - cornerBefore, "corner"}}) {
            EXPECT_LE(std::abs(moved.x()), growth.width()) << what;
            EXPECT_LE(std::abs(moved.y()), growth.height()) << what;
        }
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(hiddenAgain);
        // Once Return has closed the box, no modal widget may be left over for the next pass.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Starts true so that a callback that never ran fails the check below.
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
    // Each key gets a fresh plain window, and each key alone has to close it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString title, text;
        bool hasIcon = true;
        WhenOpen([&, key](QWidget& w) {
            title = w.windowTitle();
            // The plain window shows no icon, so it must have no child label named "Icon".
            hasIcon = w.findChild<QLabel*>("Icon") != nullptr;
            text = w.findChild<QTextEdit*>("Text")->toPlainText();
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
    // errorBox takes only the text. The "Pelmark" title and the Error icon checked below come from
    // errorBox itself.
    QtMessageBoxes boxes;
    QString title;
    MsgIcon icon = MsgIcon::None;
    bool iconShown = false;
    WhenOpen([&](QWidget& w) {
        auto& box = dynamic_cast<BoxWindow&>(w);
        title = box.windowTitle();
        icon = box.icon();
        iconShown = box.findChild<QLabel*>("Icon") != nullptr;
        Press(w, Qt::Key_Return);
    });
    boxes.errorBox("I/O error 32.");
    EXPECT_EQ(title, "Pelmark");
    EXPECT_EQ(icon, MsgIcon::Error);
    EXPECT_TRUE(iconShown);
}

// The longest texts the program shows, on a 1024×768 screen: no window
// wider or taller than the screen, the text wrapped at two thirds of its
// width at most, a path broken after a "/", nothing put into the text.
TEST_F(MessageBoxesTest, EveryBoxFitsTheScreen)
{
    // Passed to BoxWindow as the screen the box must fit on.
    const QRect screen(0, 0, 1024, 768);
    std::string deep = "/home/operator/Документы/бухгалтерия/архив за 2026 год/филиал номер двенадцать/";
    // 251 bytes of 'N' plus 4 bytes of ".DBF" make a 255-byte name.
    const std::string longName = std::string(251, 'N') + ".DBF";  // 255 bytes
    std::string folder157 = "/srv/" + std::string(150, 'f') + "/";
    std::string manyLines;
    // Builds 120 lines joined by CRLF, with no separator before the first line.
    for (int i = 0; i < 120; ++i)
        manyLines += (i ? "\r\n" : "") + std::string("строка ") + std::to_string(i);
    struct Case {
        const char* what;
        std::string text;
        MsgIcon icon;
    };
    const std::vector<Case> cases = {
        {"a 255-byte name at the end of a deep path", DamagedTableQuestion(deep + longName, 12, 10), MsgIcon::Warning},
        {"the twin refusal",
         "Ошибка: ERepairRefused Базы данных " + deep + "a.dbf и A.DBF в одной папке различаются только регистром "
         "букв: на сетевом диске, который его не различает, это одно имя, и по журналу их резервные копии было бы "
         "не отличить. База данных не изменена.",
         MsgIcon::None},
        {"the end of a long path's run", "Проверка баз в пути: " + folder157 + " завершёна!", MsgIcon::None},
        {"a text taller than the screen", manyLines, MsgIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text = QString::fromUtf8(c.text.c_str());
        // The box receives LF-only text, and the check on its shown text compares against this
        // same converted string.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        BoxWindow box(nullptr, QStringLiteral("Pelmark"), text, c.icon, screen);
        box.addButton(QStringLiteral("OK"), IDOK, QDialogButtonBox::AcceptRole);
        box.setDetails({{"Не прочитано:", {deep + longName + " — нет права чтения"}}});
        box.findChild<QPushButton*>("DetailsButton")->click();
        const QSize size = box.sizeHint();
        // The size hint must stay 40 pixels narrower and 60 pixels shorter than the screen.
        EXPECT_LE(size.width(), screen.width() - 40) << size.width();
        EXPECT_LE(size.height(), screen.height() - 60) << size.height();
        auto* view = box.findChild<QTextEdit*>("Text");
        // The document's wrap width must not exceed the limit the box reports for itself.
        EXPECT_LE(view->document()->textWidth(), box.textWidthLimit());
        // An exact match proves that wrapping put no characters into the text.
        EXPECT_EQ(view->toPlainText(), text);
    }
    // The deep path's lines break right after a "/", where they break
    // inside it.
    BoxWindow box(nullptr, QStringLiteral("c"), QString::fromUtf8((deep + "ORDERS.DBF and more words").c_str()),
                  MsgIcon::None, QRect(0, 0, 400, 768));
    // A 400-pixel screen is narrow enough that the deep path wraps.
    QTextBlock block = box.findChild<QTextEdit*>("Text")->document()->firstBlock();
    const QString line0 = block.text().mid(0, block.layout()->lineAt(0).textLength());
    ASSERT_GT(block.layout()->lineCount(), 1);
    EXPECT_TRUE(line0.endsWith(QLatin1Char('/'))) << line0.toStdString();
}

// What a screen reader is told of a box, read from its accessible
// interfaces the way the accessibility bridge reads them.
struct Heard {
    // Fields start empty, so a callback that never ran fails every comparison.
    QAccessible::Role role = QAccessible::NoRole;
    QString name, description;
    // Names of the visible StaticText children, in the order they are walked.
    std::vector<QString> staticTexts;    // by name
    std::vector<QString> staticReading;  // the same, read through their text interface
    std::vector<QString> images, textFields;
    // Empty when the focused widget is not a push button.
    QString focus;  // the window's focused button
};

Heard Hear(QWidget& window)
{
    Heard heard;
    // Role, name and description come from the window's own interface. Children are collected by
    // the walk below.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&window);
    heard.role = box->role();
    heard.name = box->text(QAccessible::Name);
    heard.description = box->text(QAccessible::Description);
    // A depth-first walk in child order. Only three roles are recorded, but the walk descends into
    // every visible child, whatever its role.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface* child = parent->child(i);
            // Skipping an invisible child also skips its whole subtree, so a closed details field
            // never reaches textFields.
            if (child->state().invisible)
                continue;
            const QString name = child->text(QAccessible::Name);
            if (child->role() == QAccessible::StaticText) {
                heard.staticTexts.push_back(name);
                if (QAccessibleTextInterface* text = child->textInterface())
                    heard.staticReading.push_back(text->text(0, text->characterCount()));
            } else if (child->role() == QAccessible::Graphic) {
                heard.images.push_back(name);
            } else if (child->role() == QAccessible::EditableText) {
                heard.textFields.push_back(name);
            }
            walk(child);
        }
    };
    walk(box);
    // Focus is read from the widget itself, not from the accessibility tree.
    if (auto* button = qobject_cast<QPushButton*>(window.focusWidget()))
        heard.focus = button->text();
    return heard;
}

// Every kind of box: an alert named with its caption, its description and
// a static text exactly its text, the icon named for what it is, the
// default button with the focus; no text field but the details. (The
// alert event it raises when shown reaches only a live accessibility
// bridge, which the offscreen platform has not.)
TEST_F(MessageBoxesTest, EveryBoxReadsAsAnAlert)
{
    QtMessageBoxes boxes;
    const Details details = {{"Осталось повреждённым:", {"/d/A.DBF — вы ответили «Нет»"}}};
    const std::string question = JoinLines({"/d/ORDERS.DBF", " ", "Восстановить базу данных?"});
    const std::string end = "Проверка баз в пути: /d/ завершёна!";
    struct Case {
        const char* what;
        std::function<void()> show;
        QString caption, text, icon, focus;
        // Defaults to false, so a case that lists only the first five fields leaves its details
        // closed.
        bool openDetails = false;
    };
    const std::vector<Case> cases = {
        {"a question", [&] { boxes.messageBox(nullptr, question, "Сообщение", MsgIcon::Question, MsgButtons::YesNo); },
         "Сообщение", "/d/ORDERS.DBF\n \nВосстановить базу данных?", "Вопрос", "&Да"},
        {"a question whose Enter answers No",
         [&] {
             boxes.messageBox(nullptr, "?", "Сообщение", MsgIcon::Warning, MsgButtons::YesNo, {IDNO, {}});
         },
         "Сообщение", "?", "Предупреждение", "&Нет"},
        {"an error box",
         [&] { boxes.messageBox(nullptr, "Журнал пуст!", "Сообщение", MsgIcon::Error, MsgButtons::Ok); }, "Сообщение",
         "Журнал пуст!", "Ошибка", "OK"},
        {"the end of a drive scan, its details open",
         [&] {
             boxes.messageBox(nullptr, "Проверка баз завершёна.", "Сообщение", MsgIcon::Information, MsgButtons::Ok,
                              {IDYES, details});
         },
         "Сообщение", "Проверка баз завершёна.", "Сведения", "OK", true},
        {"the plain window", [&] { boxes.plainMessage(end); }, "Pelmark", end.c_str(), "", "OK"},
        {"the plain window, its details open", [&] { boxes.plainMessage(end, details); }, "Pelmark", end.c_str(), "",
         "OK", true},
        {"the general error box", [&] { boxes.errorBox("I/O error 32."); }, "Pelmark", "I/O error 32.", "Ошибка", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        WhenOpen([&](QWidget& w) {
            // Opens the details and processes events before the tree is read, so the details field
            // is visible by then.
            if (c.openDetails) {
                w.findChild<QPushButton*>("DetailsButton")->click();
                QApplication::processEvents();
            }
            heard = Hear(w);
            // Every kind of box, whatever its buttons, must close on Escape; otherwise the next
            // case would never start.
            Press(w, Qt::Key_Escape);
        });
        c.show();
        EXPECT_EQ(heard.role, QAccessible::AlertMessage);
        EXPECT_EQ(heard.name, c.caption);
        EXPECT_EQ(heard.description, c.text);
        // Exactly one static text, and it must equal the box's text both by name and through its
        // text interface.
        EXPECT_EQ(heard.staticTexts, std::vector<QString>{c.text});
        EXPECT_EQ(heard.staticReading, std::vector<QString>{c.text});
        EXPECT_EQ(heard.images, c.icon.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.icon});
        // The details are a text to move through; the box's own text is not.
        EXPECT_EQ(heard.textFields,
                  c.openDetails ? std::vector<QString>{QString::fromUtf8("Подробности")} : std::vector<QString>{});
        EXPECT_EQ(heard.focus, c.focus);
    }
}

TEST_F(MessageBoxesTest, GuardedShowsWhatEscapesAHandler)
{
    // Stands in for the real boxes. Only errorBox records anything; messageBox answers IDOK
    // without showing a box.
    struct Recorder : MessageBoxes {
        std::vector<std::string> errors;
        int messageBox(QWidget*, const std::string&, const std::string&, MsgIcon, MsgButtons,
                       const BoxExtras&) override
        {
            return IDOK;
        }
        void plainMessage(const std::string&, const Details&) override {}
        void errorBox(const std::string& text) override { errors.push_back(text); }
    } recorder;
    // SetMessages returns the sink it replaces. Putting it back afterwards gives later tests their
    // real boxes again.
    MessageBoxes* previous = SetMessages(&recorder);
    // Guarded catches what the lambda throws and passes a text to errorBox. The expectation below
    // pins each text, for example "I/O error 32." for EInOutError(32).
    Guarded([] { throw EInOutError(32); });
    Guarded([] { throw EDivByZero(); });
    // A std::runtime_error's message reaches errorBox unchanged, the closing parenthesis included.
    Guarded([] { throw std::runtime_error("odd)"); });
    SetMessages(previous);
    EXPECT_EQ(recorder.errors, (std::vector<std::string>{"I/O error 32.", "Division by zero.", "odd)"}));
}

}  // namespace
}  // namespace pelmark
