#include "ui/BoxWindow.h"

#include "ui/BoxAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace pelmark {

namespace {

// Room a window manager's title bar needs beside the caption: its buttons.
constexpr int kTitleBarExtra = 160;
// What a window's frame, margins and button row take from the screen's
// height, so that what is left may go to the text.
constexpr int kAroundTheText = 160;
constexpr int kDetailsWidth = 600;
constexpr int kDetailsHeight = 200;
// Between two entries of the details, and a wrapped entry's indent, so a
// long one that wraps is never read as two.
constexpr int kEntryGap = 4;
constexpr int kWrapIndent = 18;

QRect AvailableArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QStyle::StandardPixmap StylePixmap(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error: return QStyle::SP_MessageBoxCritical;
    case MsgIcon::Question: return QStyle::SP_MessageBoxQuestion;
    case MsgIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case MsgIcon::Information:
    case MsgIcon::None: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

QLabel* IconLabel(QWidget* parent, MsgIcon icon)
{
    if (icon == MsgIcon::None)
        return nullptr;
    auto* label = new QLabel(parent);
    label->setObjectName("Icon");
    label->setAccessibleName(IconName(icon));
    const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, parent);
    label->setPixmap(parent->style()->standardIcon(StylePixmap(icon), nullptr, parent).pixmap(size, size));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

// Text the way a label shows it, but that may break a long path after a
// "/" (or, a name longer than the line, anywhere) without a character put
// into it, can be selected and copied, and scrolls when the screen is too
// short for it.
QTextEdit* TextView(QWidget* parent, const QString& text)
{
    auto* view = new QTextEdit(parent);
    // Named first: the box's accessibility knows its text by this name, and
    // is asked at the view's first event.
    view->setObjectName("Text");
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFocusPolicy(Qt::NoFocus);  // Enter and Esc stay the buttons'
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setLineWrapMode(QTextEdit::FixedPixelWidth);
    view->document()->setDocumentMargin(0);
    view->setPlainText(text);
    return view;
}

QTextEdit* DetailsView(QWidget* parent, const Details& details)
{
    auto* view = new QTextEdit(parent);
    view->setObjectName("Details");
    view->setAccessibleName(QString::fromUtf8("Подробности"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    QTextCursor cursor(view->document());
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextBlockFormat heading;
    heading.setTopMargin(kEntryGap * 2);
    QTextBlockFormat entry;
    entry.setLeftMargin(kWrapIndent);
    entry.setTextIndent(-kWrapIndent / 2);
    entry.setBottomMargin(kEntryGap);
    bool first = true;
    auto block = [&](const std::string& line, const QTextBlockFormat& format, const QTextCharFormat& chars) {
        if (!first)
            cursor.insertBlock();
        cursor.setBlockFormat(format);
        cursor.setCharFormat(chars);
        cursor.insertText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        first = false;
    };
    for (const DetailsSection& section : details) {
        if (!section.heading.empty())
            block(section.heading, first ? QTextBlockFormat() : heading, bold);
        for (const std::string& line : section.entries)
            block(line, entry, plain);
    }
    view->moveCursor(QTextCursor::Start);
    view->hide();
    return view;
}

}  // namespace

BoxWindow::BoxWindow(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon, QRect area)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), text_(text), icon_(icon),
      area_(area.isEmpty() ? AvailableArea() : area)
{
    InstallBoxAccessible();
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(caption);
    setAccessibleDescription(text);
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);  // the window takes what its contents want
    grid->setHorizontalSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    int textColumn = 0;
    if (QLabel* iconLabel = IconLabel(this, icon)) {
        grid->addWidget(iconLabel, 0, 0, Qt::AlignTop);
        textColumn = 1;
    }
    textView_ = TextView(this, text);
    grid->addWidget(textView_, 0, textColumn);
    buttonRow_ = new QDialogButtonBox(this);
    buttonRow_->setCenterButtons(icon == MsgIcon::None);
    // At least as wide as the caption, so no window manager has to cut it.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption);
    buttonRow_->setMinimumWidth(std::min(captionWidth + kTitleBarExtra, textWidthLimit()));
    grid->addWidget(buttonRow_, 1, 0, 1, textColumn + 1);
    fitText();
}

int BoxWindow::textWidthLimit() const
{
    return area_.width() * 2 / 3;
}

// The text at its natural width, but never wider than two thirds of the
// screen nor taller than what the screen leaves it.
void BoxWindow::fitText()
{
    QTextDocument* document = textView_->document();
    document->setDefaultFont(textView_->font());
    document->setTextWidth(-1);
    const int natural = static_cast<int>(std::ceil(document->idealWidth()));
    int width = std::min(natural, textWidthLimit());
    document->setTextWidth(width);
    textView_->setLineWrapColumnOrWidth(width);
    const int height = static_cast<int>(std::ceil(document->size().height()));
    const int tallest = std::max(area_.height() - kAroundTheText - belowTheText_, 100);
    if (height > tallest) {
        textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        width += textView_->verticalScrollBar()->sizeHint().width();
    }
    textView_->setFixedSize(width, std::min(height, tallest));
}

QPushButton* BoxWindow::addButton(const QString& text, int answer, QDialogButtonBox::ButtonRole role)
{
    QPushButton* button = buttonRow_->addButton(text, role);
    connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
    return button;
}

void BoxWindow::setDefaultButton(QPushButton* button)
{
    for (QPushButton* b : buttons())
        b->setAutoDefault(b == button);
    button->setDefault(true);
    button->setFocus();
}

QList<QPushButton*> BoxWindow::buttons() const
{
    QList<QPushButton*> answers;
    for (QAbstractButton* b : buttonRow_->buttons())
        if (b != detailsButton_)
            answers.push_back(static_cast<QPushButton*>(b));
    return answers;
}

QString BoxWindow::ShowDetailsText()
{
    return QString::fromUtf8("Показать подробности...");
}

QString BoxWindow::HideDetailsText()
{
    return QString::fromUtf8("Скрыть подробности...");
}

// Where Qt's own box puts it: a plain button in the button row, whose
// word says what pressing it does; the list opens under the buttons, so
// neither OK nor the window's corner moves.
void BoxWindow::setDetails(const Details& details)
{
    if (details.empty())
        return;
    detailsButton_ = buttonRow_->addButton(ShowDetailsText(), QDialogButtonBox::ActionRole);
    detailsButton_->setObjectName("DetailsButton");
    detailsButton_->setAutoDefault(false);
    details_ = DetailsView(this, details);
    // The text leaves the list room on the screen.
    belowTheText_ = std::min(kDetailsHeight, area_.height() / 3);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitText();
    const int width = std::max(textView_->width(), std::min(kDetailsWidth, textWidthLimit()));
    details_->setFixedSize(width, belowTheText_);
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(details_, 2, 0, 1, grid->columnCount());
    connect(detailsButton_, &QPushButton::clicked, this, [this] { toggleDetails(); });
}

void BoxWindow::toggleDetails()
{
    const bool show = details_->isHidden();
    details_->setVisible(show);
    detailsButton_->setText(show ? HideDetailsText() : ShowDetailsText());
    layout()->activate();
    fitInArea();
}

// Grown past the screen's bottom or right edge, the window moves back just
// as far as it must.
void BoxWindow::fitInArea()
{
    if (!isVisible())
        return;
    const QSize outer = frameGeometry().size();
    QPoint at = pos();
    at.setX(std::max(area_.left(), std::min(at.x(), area_.right() + 1 - outer.width())));
    at.setY(std::max(area_.top(), std::min(at.y(), area_.bottom() + 1 - outer.height())));
    if (at != pos())
        move(at);
}

// Heard at once, as Qt's own box is: a screen reader speaks an alert's
// caption and text the moment it appears.
void BoxWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void BoxWindow::reject()
{
    done(escapeAnswer_);
}

}  // namespace pelmark
