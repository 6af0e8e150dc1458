#pragma once
// A ScanView for timing: it answers No to every question, so no table is
// changed, and shows nothing. It only counts the questions, so a run can
// check it met the damaged tables it should have.

#include "repair/ScanView.h"

#include <cstdint>

namespace bench {

class QuietView : public pelmark::ScanView {
public:
    int messageBox(const std::string& text, const std::string& caption, pelmark::MsgIcon icon,
                   pelmark::MsgButtons buttons) override;
    void plainMessage(const std::string& text) override;
    void showCheckedCount(int32_t value) override;
    void showRestoredCount(int32_t value) override;
    void showFailedCount(int32_t value) override;
    void showFrame(int frame) override;
    void processPendingEvents() override;
    void recordBackup(const std::string&) override {}  // never asked: nothing is repaired

    int64_t questions = 0;
    int64_t plainMessages = 0;  // errors the check reported per file
};

}  // namespace bench
