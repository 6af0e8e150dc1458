#pragma once
// A ScanView for timing: it answers No to every question, so no table is
// changed, and shows nothing. It only counts the questions, so a run can
// check it met the damaged tables it should have.

#include "repair/walk/ScanView.h"

#include <cstdint>

namespace bench {

class QuietView : public pelmark::ScanView {
public:
    void showCheckedCount(int32_t) override {}
    void showFrame(int) override {}
    void processPendingEvents() override {}
    bool askRepair(const std::string&, const pelmark::TableFacts&) override
    {
        ++questions;
        return false;
    }
    void tooDamaged(const std::string&) override {}
    // Never asked: nothing is repaired.
    void recordBackup(const std::string&, const std::string&) override {}
    void retractBackup(const std::string&) override {}
    void staleCopyFound(const std::string&, bool) override {}
    void tableRepaired(const std::string&, const std::string&) override {}
    void tableFailed(const std::string&, const pelmark::Failure&) override { ++plainMessages; }

    int64_t questions = 0;
    int64_t plainMessages = 0;  // errors the check reported per file
};

}  // namespace bench
