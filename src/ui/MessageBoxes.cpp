#include "ui/MessageBoxes.h"

#include "platform/Errors.h"
#include "ui/BoxWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace pelmark {

namespace {

MessageBoxes* g_override = nullptr;

// CR LF joins lines in the program's texts; Qt wants plain line feeds.
QString DisplayText(const std::string& text)
{
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString Qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Boxes raised without an owner (the general error box) sit over whatever
// window is active.
QWidget* DefaultOwner()
{
    return QApplication::activeWindow();
}

void CentreOnScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

// A box sized only once it is shown; with no visible owner to sit over
// (before the main window appears, say), or asked to, it goes to the
// middle of the screen.
int Run(BoxWindow& box, bool centred)
{
    QWidget* owner = box.parentWidget();
    if (centred || owner == nullptr || !owner->isVisible())
        QTimer::singleShot(0, &box, [&box] { CentreOnScreen(box); });
    return box.exec();
}

// OK, the default and Esc's answer alike.
void OkOnly(BoxWindow& box)
{
    QPushButton* ok = box.addButton(QStringLiteral("OK"), IDOK, QDialogButtonBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeAnswer(IDOK);
}

}  // namespace

int QtMessageBoxes::messageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgIcon icon,
                               MsgButtons buttons, const BoxExtras& extras)
{
    BoxWindow box(owner ? owner : DefaultOwner(), Qs(caption), DisplayText(text), icon);
    if (buttons == MsgButtons::YesNo) {
        // Qt's own Russian words, with its mnemonics: Alt+Д, Alt+Н.
        QPushButton* yes = box.addButton(QString::fromUtf8("&Да"), IDYES, QDialogButtonBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("&Нет"), IDNO, QDialogButtonBox::NoRole);
        box.setDefaultButton(extras.defaultButton == IDNO ? no : yes);
        box.setEscapeAnswer(IDNO);
    } else {
        OkOnly(box);
    }
    box.setDetails(extras.details);
    return Run(box, false);
}

void QtMessageBoxes::plainMessage(const std::string& text, const Details& details)
{
    BoxWindow window(DefaultOwner(), QString::fromLatin1(kApplicationTitle), DisplayText(text), MsgIcon::None);
    OkOnly(window);
    window.setDetails(details);
    Run(window, true);
}

void QtMessageBoxes::errorBox(const std::string& text)
{
    BoxWindow box(DefaultOwner(), QString::fromLatin1(kApplicationTitle), DisplayText(text), MsgIcon::Error);
    OkOnly(box);
    Run(box, false);
}

MessageBoxes& Messages()
{
    static QtMessageBoxes real;
    return g_override ? *g_override : real;
}

MessageBoxes* SetMessages(MessageBoxes* boxes)
{
    return std::exchange(g_override, boxes);
}

void ShowUncaughtError(const std::exception& error)
{
    std::string text = error.what();
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        text = own->text();
    Messages().errorBox(WithFullStop(text));
}

void ShowUnknownError()
{
    Messages().errorBox(WithFullStop("Unknown error"));
}

}  // namespace pelmark
