/*
 * Lets Return or Enter click the window's focused push button when it is enabled and visible; it
 * then accepts the key and returns true, and otherwise returns false without touching the event.
 */
#include "platform/WindowKeys.h"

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

}  // namespace pelmark
