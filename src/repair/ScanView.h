#pragma once
// What the walk and the header check need from whoever shows them: the main
// window in the program, a recording fake in tests.

#include "platform/MessageTypes.h"

#include <cstdint>
#include <string>

namespace pelmark {

class ScanView {
public:
    virtual ~ScanView() = default;

    // Modal; answers IDYES, IDNO or IDOK.
    virtual int messageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                           MsgButtons buttons) = 0;
    // The plain message window: caption of the program, one OK button.
    virtual void plainMessage(const std::string& text) = 0;

    // A counter went up; show its new value.
    virtual void showCheckedCount(int32_t value) = 0;
    virtual void showRestoredCount(int32_t value) = 0;
    virtual void showFailedCount(int32_t value) = 0;

    // Progress frame 1, 2 or 3.
    virtual void showFrame(int frame) = 0;

    // Handles the window events already queued and returns without waiting.
    virtual void processPendingEvents() = 0;
};

}  // namespace pelmark
