#pragma once
// Keys the program's windows share.

class QKeyEvent;
class QWidget;

namespace pelmark {

// Enter (either key) on a focused push button presses it, as Space does:
// on the windows' toolkit of origin that is what Enter does, and Qt only
// does it for a dialog's default buttons. True when the key was taken.
bool PressFocusedButton(QWidget& window, QKeyEvent* event);

// For a dialog with no default and no cancel button: Enter presses the
// focused button, and otherwise neither Enter nor Esc closes the dialog by
// itself. True when the key was taken care of here.
bool KeepDialogOpenOnEnterAndEscape(QWidget& dialog, QKeyEvent* event);

}  // namespace pelmark
