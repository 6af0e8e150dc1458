#pragma once
// The program's modal boxes. Windows reach them only through Messages(), so
// a test can put scripted answers in their place.

#include "repair/findings/DetailsSection.h"
#include "ui/MessageTypes.h"

#include <string>
#include <vector>

class QWidget;

namespace pelmark {

inline constexpr const char* kApplicationTitle = "Pelmark";

// What a box may carry besides its text.
struct BoxExtras {
    // The button Enter presses in a Yes/No box: Да, unless a No keeps the
    // user's data where a Yes would lose it.
    int defaultButton = IDYES;
    // What a details button shows under the buttons; nothing, no button.
    Details details;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Text, caption, one icon, OK or Yes/No; answers IDOK, IDYES or IDNO.
    virtual int messageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgIcon icon,
                           MsgButtons buttons, const BoxExtras& extras = {}) = 0;
    // Caption "Pelmark", centred on the screen, one OK button, no icon;
    // `details` as with a box.
    virtual void plainMessage(const std::string& text, const Details& details = {}) = 0;
    // An error no handler caught: its text, caption "Pelmark", error icon.
    virtual void errorBox(const std::string& text) = 0;
};

// The real boxes, on Qt.
class QtMessageBoxes : public MessageBoxes {
public:
    int messageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgIcon icon,
                   MsgButtons buttons, const BoxExtras& extras = {}) override;
    void plainMessage(const std::string& text, const Details& details = {}) override;
    void errorBox(const std::string& text) override;
};

MessageBoxes& Messages();
// Replaces the layer (nullptr puts the real one back); returns the old one.
MessageBoxes* SetMessages(MessageBoxes* boxes);

// Runs a handler's body; an error escaping it is shown in the general error
// box (text with the full-stop rule) and the program goes on.
template <class Body>
void Guarded(Body&& body);

void ShowUncaughtError(const std::exception& error);
void ShowUnknownError();

}  // namespace pelmark

#include "platform/Errors.h"

template <class Body>
void pelmark::Guarded(Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowUncaughtError(e);
    } catch (...) {
        ShowUnknownError();
    }
}
