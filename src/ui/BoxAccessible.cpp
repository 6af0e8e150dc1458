/*
 * Tells screen readers what a message box is. BoxAccessible is the factory Qt asks for each
 * object. It gives a BoxWindow a plain widget interface with the AlertMessage role. It gives the
 * QTextEdit named "Text" inside a BoxWindow a BoxTextAccessible, which reads the view's plain text
 * as static text. Every other object gets nullptr, so Qt's own factories answer for it.
 * InstallBoxAccessible registers the factory once, and IconName supplies the words spoken for a
 * box's icon.
 */
#include "ui/BoxAccessible.h"

#include "ui/BoxWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextEdit>

namespace pelmark {

namespace {

// The box's text as it is shown, lines joined by LF: its name, and its text
// to read by word or character, as a label's is. A leaf, so no screen
// reader wanders into the view's viewport and scroll bars; the selection
// is what the mouse selected, and nothing a screen reader asks changes it.
class BoxTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit BoxTextAccessible(QTextEdit* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

    // Only the text interface is answered here, so a screen reader can read the box by word or
    // character. Every other interface type falls back to the widget's.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? shown() : QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(int startOffset, int endOffset) const override
    {
        // The offsets index the view's current plain text, the same string characterCount
        // measures.
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    int cursorPosition() const override { return view()->textCursor().position(); }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const QTextCursor cursor = view()->textCursor();
        // At most one selection exists, so any index but 0, or no selection, reports the empty
        // range 0..0.
        const bool selected = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = selected ? cursor.selectionStart() : 0;
        *endOffset = selected ? cursor.selectionEnd() : 0;
    }
    QRect characterRect(int offset) const override
    {
        // An offset equal to characterCount is past the last character and gets an empty rect. The
        // width is that one character's font advance, and the height is the cursor's line height.
        // The point is mapped from viewport to global coordinates, as accessibility clients
        // expect.
        if (offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor(view()->document());
        cursor.setPosition(offset);
        const QRect at = view()->cursorRect(cursor);
        const int width = view()->fontMetrics().horizontalAdvance(shown().at(offset));
        return {view()->viewport()->mapToGlobal(at.topLeft()), QSize(width, at.height())};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The incoming point is global, so it is mapped back into the viewport before the view
        // finds the cursor there.
        return view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position();
    }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

private:
    QTextEdit* view() const { return static_cast<QTextEdit*>(widget()); }
    QString shown() const { return view()->toPlainText(); }
};

bool IsBoxText(QObject* object)
{
    // Both the name and a BoxWindow parent are required. A "Text" edit anywhere else gets Qt's
    // default interface.
    return object->objectName() == QLatin1String("Text") && qobject_cast<BoxWindow*>(object->parent()) != nullptr;
}

}  // namespace

QAccessibleInterface* BoxAccessible(const QString& className, QObject* object)
{
    // Both interfaces below cast to QWidget, so non-widgets are left to Qt.
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(BoxWindow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    if (className == QLatin1String(QTextEdit::staticMetaObject.className()) && IsBoxText(object))
        return new BoxTextAccessible(static_cast<QTextEdit*>(object));
    return nullptr;
}

void InstallBoxAccessible()
{
    // The function-local static runs the registration once, however many boxes are built.
    static const bool installed = [] {
        QAccessible::installFactory(BoxAccessible);
        return true;
    }();
    (void)installed;
}

QString IconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Question:
        return QString::fromUtf8("Вопрос");
    case MsgIcon::Warning:
        return QString::fromUtf8("Предупреждение");
    case MsgIcon::Error:
        return QString::fromUtf8("Ошибка");
    case MsgIcon::Information:
        return QString::fromUtf8("Сведения");
    case MsgIcon::None:
        break;
    }
    // MsgIcon::None and any unlisted value yield an empty name.
    return {};
}

}  // namespace pelmark
