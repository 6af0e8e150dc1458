#pragma once
// A ScanView for timing: it answers No to every question, so no file is
// changed, and shows nothing. It only counts the questions, so a run can
// check it met the damaged tables it should have. Nothing is repaired, so
// it records no backup either.

#include "repair/journal/BackupRecord.h"
#include "repair/walk/ScanView.h"

#include <cstdint>

namespace bench {

class QuietView : public pelmark::ScanView, public pelmark::BackupRecord {
public:
    void folderEntered(const std::string&) override {}
    void folderUnreadable(const std::string&, const std::string&) override {}
    void mountSkipped(const std::string&, const std::string&) override {}
    void entryExcluded(const std::string&) override {}
    void staleCopyFound(const std::string&, bool) override {}
    void showCheckedCount(int32_t) override {}
    void showFrame(int) override {}
    void processPendingEvents() override {}
    void tableChecked(const std::string&) override {}
    void findingJudged(const pelmark::FileFinding&) override {}
    bool askRepair(const pelmark::FileFinding&, const pelmark::RepairQuestion&) override
    {
        ++questions;
        return false;
    }
    void repairRefused(const pelmark::FileFinding&) override {}
    void fileRepaired(const pelmark::FileFinding&) override {}
    void fileFailed(const pelmark::FileFinding&, const pelmark::Failure&) override { ++plainMessages; }
    void record(const std::string&, const std::string&) override {}
    void retract(const std::string&) noexcept override {}

    int64_t questions = 0;
    int64_t plainMessages = 0;  // errors the check reported per file
};

}  // namespace bench
