#include "ui/MessageBoxes.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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

QMessageBox::Icon QtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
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

// A window manager cuts a caption wider than its window ("База данн…
// испорчена"); a box is made at least as wide as its caption, with room
// for the title bar's buttons.
void WideEnoughForCaption(QMessageBox& box)
{
    constexpr int kTitleBarExtra = 160;
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle());
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    grid->addItem(new QSpacerItem(captionWidth + kTitleBarExtra, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// A box sized only once it is shown; with no visible owner to sit over
// (before the main window appears, say) it goes to the middle of the screen.
int RunBox(QMessageBox& box)
{
    QWidget* owner = box.parentWidget();
    if (owner == nullptr || !owner->isVisible())
        QTimer::singleShot(0, &box, [&box] { CentreOnScreen(box); });
    return box.exec();
}

// The text of one name or line as the window shows it: plain lines, each
// whole, in the order given.
QString DetailsText(const std::vector<std::string>& details)
{
    QString text;
    for (const std::string& line : details) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    return text;
}

// A «Подробности» button and the lines it shows and hides, put above the
// box's own buttons (moved to the last row): pressing it never closes the
// box, and OK stays where a user looks for it.
void AddDetails(QDialog& box, QGridLayout& grid, const std::vector<std::string>& details)
{
    if (details.empty())
        return;
    auto* buttonRow = box.findChild<QDialogButtonBox*>();
    const int columns = grid.columnCount();
    int buttonsAt = -1;
    if (buttonRow != nullptr) {
        buttonsAt = grid.indexOf(buttonRow);
        grid.removeWidget(buttonRow);
    }
    auto* button = new QPushButton(QString::fromUtf8("Подробности"), &box);
    button->setObjectName("DetailsButton");
    button->setCheckable(true);
    button->setAutoDefault(false);
    auto* lines = new QPlainTextEdit(DetailsText(details), &box);
    lines->setObjectName("Details");
    lines->setAccessibleName(QString::fromUtf8("Подробности"));
    lines->setReadOnly(true);
    // Long lines wrap inside the box: every path is read whole, none is cut
    // at the window's edge.
    lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines->setMinimumSize(600, 180);
    lines->hide();
    const int row = grid.rowCount();
    grid.addWidget(button, row, 0, 1, columns, Qt::AlignLeft);
    grid.addWidget(lines, row + 1, 0, 1, columns);
    if (buttonRow != nullptr)
        grid.addWidget(buttonRow, row + 2, 0, 1, columns, buttonsAt >= 0 ? Qt::Alignment() : Qt::AlignHCenter);
    QObject::connect(button, &QPushButton::toggled, &box, [&box, &grid, lines](bool shown) {
        lines->setVisible(shown);
        // The window takes the size its contents want, grown or shrunk.
        grid.setSizeConstraint(QLayout::SetFixedSize);
        grid.activate();
        CentreOnScreen(box);
    });
}

}  // namespace

int QtMessageBoxes::messageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgIcon icon,
                               MsgButtons buttons, const BoxExtras& extras)
{
    QMessageBox box(owner ? owner : DefaultOwner());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    box.setText(DisplayText(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QtIcon(icon));
    WideEnoughForCaption(box);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        AddDetails(box, *grid, extras.details);
    if (buttons == MsgButtons::YesNo) {
        QPushButton* yes = box.addButton(QString::fromUtf8("Да"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("Нет"), QMessageBox::NoRole);
        box.setDefaultButton(extras.defaultButton == IDNO ? no : yes);
        box.setEscapeButton(no);
        RunBox(box);
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunBox(box);
    return IDOK;
}

void QtMessageBoxes::plainMessage(const std::string& text, const std::vector<std::string>& details)
{
    QDialog window(DefaultOwner(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setWindowModality(Qt::ApplicationModal);
    window.setWindowTitle(QString::fromLatin1(kApplicationTitle));
    auto* layout = new QGridLayout(&window);
    auto* label = new QLabel(DisplayText(text), &window);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 0, 0);
    auto* buttons = new QDialogButtonBox(&window);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    layout->addWidget(buttons, 1, 0, Qt::AlignHCenter);
    AddDetails(window, *layout, details);
    if (!details.empty())
        layout->setAlignment(buttons, Qt::AlignHCenter);
    QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
    // Esc rejects a QDialog by itself; both ways out are the one OK.
    window.setFixedSize(window.sizeHint());
    CentreOnScreen(window);
    window.exec();
}

void QtMessageBoxes::errorBox(const std::string& text)
{
    QMessageBox box(DefaultOwner());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromLatin1(kApplicationTitle));
    box.setText(DisplayText(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Critical);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunBox(box);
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
