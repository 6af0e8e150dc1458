#pragma once
// What a screen reader is told of a box: an alert, the role it announces the
// moment the box appears, as Qt's own message box is; its text a static
// text, which an alert's announcement speaks, where the view that shows it
// would read as a text field. The window's name stays its caption.

#include "ui/MessageTypes.h"

#include <QString>

class QAccessibleInterface;
class QObject;

namespace pelmark {

// The interface of a box window or of its text view; nullptr for every
// other object, which Qt's own factories answer for.
QAccessibleInterface* BoxAccessible(const QString& className, QObject* object);

// Puts BoxAccessible before Qt's own factories, once.
void InstallBoxAccessible();

// What the icon says it is: «Вопрос», «Предупреждение», «Ошибка», «Сведения».
QString IconName(MsgIcon icon);

}  // namespace pelmark
