#pragma once
// Records what the walk and the header check tell, answers the repair
// question from a script, and lets a test act from inside the walk.

#include "repair/walk/ScanView.h"
#include "repair/look/TableLook.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelmark::test {

struct AskedRepair {
    std::string path;
    TableFacts facts;
};

class FakeScanView : public ScanView {
public:
    // Answers to the repair question, in order; when they run out, No.
    std::deque<bool> answers;
    std::vector<AskedRepair> asked;
    // Runs while a question is open, before it is answered.
    std::function<void()> onQuestion;
    std::vector<std::string> tooDamagedPaths;
    std::vector<std::pair<std::string, std::string>> repaired;  // path, backup
    // Runs when a repair is told (a test can look at the table's lock then).
    std::function<void(const std::string&)> onRepaired;
    // Backups recorded before their table changed; `onRecordBackup` runs
    // then (a test can swap a file there, or throw to refuse the record).
    std::vector<std::string> recorded;
    std::function<void(const std::string&)> onRecordBackup;
    std::vector<std::string> retracted;  // recorded lines taken back
    std::string unchangedWords;          // how the last record would end its refusal
    std::vector<std::pair<std::string, TableFacts>> judged;
    std::vector<std::pair<std::string, std::string>> failed;  // path, "Ошибка: ..."
    std::vector<std::pair<std::string, std::string>> unreadable;
    // Memo files: the questions (answered from `memoAnswers`, then No), the
    // last word on each, and those repaired or too damaged.
    std::deque<bool> memoAnswers;
    std::vector<MemoFinding> memosAsked, memos, memosRepaired, memosTooDamaged;
    std::vector<int32_t> checkedShown;
    // Frames and event points in order: "F1", "F2", "F3", "E", "C" (counter).
    std::vector<std::string> trace;
    std::function<void()> onProcessEvents;
    int eventCalls = 0;

    void showCheckedCount(int32_t v) override
    {
        checkedShown.push_back(v);
        trace.push_back("C");
    }
    void showFrame(int frame) override { trace.push_back("F" + std::to_string(frame)); }
    void processPendingEvents() override;
    // Copies left by killed repairs and restores, and whether they went.
    std::vector<std::pair<std::string, bool>> staleCopies;
    void staleCopyFound(const std::string& path, bool removed) override { staleCopies.emplace_back(path, removed); }
    void folderUnreadable(const std::string& path, const std::string& message) override
    {
        unreadable.emplace_back(path, message);
    }
    void tableJudged(const std::string& path, const TableFacts& facts) override { judged.emplace_back(path, facts); }
    bool askRepair(const std::string& path, const TableFacts& facts) override;
    void tooDamaged(const std::string& path) override { tooDamagedPaths.push_back(path); }
    void recordBackup(const std::string& backupPath, const std::string& unchanged) override
    {
        recorded.push_back(backupPath);
        unchangedWords = unchanged;
        if (onRecordBackup)
            onRecordBackup(backupPath);
    }
    void retractBackup(const std::string& backupPath) override { retracted.push_back(backupPath); }
    void tableRepaired(const std::string& path, const std::string& backup) override
    {
        repaired.emplace_back(path, backup);
        if (onRepaired)
            onRepaired(path);
    }
    void tableFailed(const std::string& path, const Failure& failure) override
    {
        failed.emplace_back(path, failure.message);
    }

    bool askMemoRepair(const MemoFinding& memo) override
    {
        memosAsked.push_back(memo);
        if (onQuestion)
            onQuestion();
        if (memoAnswers.empty())
            return false;
        const bool answer = memoAnswers.front();
        memoAnswers.pop_front();
        return answer;
    }
    void memoTooDamaged(const MemoFinding& memo) override { memosTooDamaged.push_back(memo); }
    void memoRepaired(const MemoFinding& memo) override { memosRepaired.push_back(memo); }
    void memoJudged(const MemoFinding& memo) override { memos.push_back(memo); }

    // The failure messages alone, in order.
    std::vector<std::string> failures() const;
    // Nothing was asked, repaired, refused or failed.
    bool silent() const { return asked.empty() && repaired.empty() && tooDamagedPaths.empty() && failed.empty(); }
};

// What a report-only view has looked at: nothing taken, read-only tables
// listed.
LookPolicy ReportPolicy();

}  // namespace pelmark::test
