#pragma once
// Records what the walk and the header check show, answers questions from a
// script, and lets a test act from inside event processing.

#include "repair/ScanView.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace pelmark::test {

struct ShownBox {
    std::string text;
    std::string caption;
    MsgIcon icon;
    MsgButtons buttons;
};

class FakeScanView : public ScanView {
public:
    // Answers for Yes/No questions, in order; when they run out, No.
    std::deque<int> answers;
    std::vector<ShownBox> boxes;
    std::vector<std::string> plainMessages;
    std::vector<int32_t> checkedShown, restoredShown, failedShown;
    // Frames and event points in order: "F1", "F2", "F3", "E", "C" (counter).
    std::vector<std::string> trace;
    std::function<void()> onProcessEvents;
    // Runs while a question is open, before it is answered.
    std::function<void()> onQuestion;
    int eventCalls = 0;
    // Backups recorded before their table changed; `onRecordBackup` runs
    // then (a test can swap a file there, or throw to refuse the record).
    std::vector<std::string> recorded;
    std::function<void(const std::string&)> onRecordBackup;
    // As the window by default; a report-only view takes nothing and lists
    // the tables it may not write.
    bool takes = true;
    bool listsReadOnly = false;
    // Runs while a box without a question is open ("исправлена", say).
    std::function<void(const ShownBox&)> onMessage;
    std::vector<std::pair<std::string, TableFacts>> judged;
    std::vector<std::pair<std::string, std::string>> failed;

    int messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) override;
    void plainMessage(const std::string& text) override { plainMessages.push_back(text); }
    void showCheckedCount(int32_t v) override
    {
        checkedShown.push_back(v);
        trace.push_back("C");
    }
    void showRestoredCount(int32_t v) override { restoredShown.push_back(v); }
    void showFailedCount(int32_t v) override { failedShown.push_back(v); }
    void showFrame(int frame) override { trace.push_back("F" + std::to_string(frame)); }
    void processPendingEvents() override;
    void recordBackup(const std::string& backupPath) override
    {
        recorded.push_back(backupPath);
        if (onRecordBackup)
            onRecordBackup(backupPath);
    }

    TakePolicy takesTables() const override { return takes ? TakePolicy::Always : TakePolicy::Never; }
    bool listsReadOnlyTables() const override { return listsReadOnly; }
    void tableJudged(const std::string& path, const TableFacts& facts) override { judged.emplace_back(path, facts); }
    void tableFailed(const std::string& path, const std::string& message) override
    {
        failed.emplace_back(path, message);
        ScanView::tableFailed(path, message);
    }

    std::vector<ShownBox> questions() const;  // the Yes/No boxes
};

}  // namespace pelmark::test
