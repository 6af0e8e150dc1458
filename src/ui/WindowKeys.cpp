/*
 * Key helpers a window's key handling can call first; a true answer means the key was dealt with
 * here.
 */
#include "ui/WindowKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace pelmark {

bool PressFocusedButton(QWidget& window, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    auto* button = qobject_cast<QPushButton*>(window.focusWidget());
    if (button == nullptr || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    event->accept();
    return true;
}

bool KeepDialogOpenOnEnterAndEscape(QWidget& dialog, QKeyEvent* event)
{
    if (PressFocusedButton(dialog, event))
        return true;
    // Reached with Esc, or with Enter when no enabled, visible push button has focus: reported as
    // taken, though the event itself is left ignored.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace pelmark
