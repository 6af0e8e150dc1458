#pragma once
// Records what the walk and the repair tell, answers the repair questions
// from a script, and lets a test act from inside the walk. It is the
// scan's backup record too: lines recorded, taken back, or refused from a
// test's own hook.
//
// It keeps what it hears in the words tests use: a table's figures, and a
// memo file's last word.

#include "repair/format/MemoHeader.h"
#include "repair/journal/BackupRecord.h"
#include "repair/kinds/CountKind.h"
#include "repair/look/TableLook.h"
#include "repair/walk/ScanView.h"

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

// A memo file as the view last heard of it.
struct MemoFinding {
    std::string path;
    MemoVerdict verdict;
    bool writable = true;
    bool notRegular = false;
    bool repaired = false;
    std::string backup;
    std::string error;
    bool operational = false;
};

class FakeScanView : public ScanView, public BackupRecord {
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
    std::vector<std::pair<std::string, std::string>> failed;  // path, "Ошибка: ..." of tables
    std::vector<std::pair<std::string, std::string>> unreadable;
    // Copies left by killed repairs and restores, and whether they went.
    std::vector<std::pair<std::string, bool>> staleCopies;
    // Memo files: the questions (answered from `memoAnswers`, then No), the
    // last word on each, and those repaired or too damaged.
    std::deque<bool> memoAnswers;
    std::vector<MemoFinding> memosAsked, memos, memosRepaired, memosTooDamaged;
    // Files of any other kind: what was asked and told of them.
    std::deque<bool> otherAnswers;
    std::vector<FileFinding> othersAsked, othersRepaired, othersRefused, others;
    // The last file told repaired or failed, whatever its kind, as the
    // repair left it.
    FileFinding lastOutcome;
    ErrorCode lastFailureCode = ErrorCode::Other;
    // The last file judged, whatever its kind.
    FileFinding lastJudged;
    std::vector<int32_t> checkedShown;
    // Frames and event points in order: "F1", "F2", "F3", "E", "C" (counter).
    std::vector<std::string> trace;
    std::function<void()> onProcessEvents;
    int eventCalls = 0;

    // ---- the walk ----
    void folderEntered(const std::string&) override {}
    void folderUnreadable(const std::string& path, const std::string& message) override
    {
        unreadable.emplace_back(path, message);
    }
    void mountSkipped(const std::string&, const std::string&) override {}
    void entryExcluded(const std::string&) override {}
    void staleCopyFound(const std::string& path, bool removed) override { staleCopies.emplace_back(path, removed); }
    void showCheckedCount(int32_t v) override
    {
        checkedShown.push_back(v);
        trace.push_back("C");
    }
    void showFrame(int frame) override { trace.push_back("F" + std::to_string(frame)); }
    void processPendingEvents() override;

    // ---- one file ----
    void tableChecked(const std::string&) override {}
    void findingJudged(const FileFinding& finding) override;
    bool askRepair(const FileFinding& finding, const RepairQuestion& question) override;
    void repairRefused(const FileFinding& finding) override;
    void fileRepaired(const FileFinding& finding) override;
    void fileFailed(const FileFinding& finding, const Failure& failure) override;

    // ---- the backup record ----
    void record(const std::string& line, const std::string& unchanged) override
    {
        recorded.push_back(line);
        unchangedWords = unchanged;
        if (onRecordBackup)
            onRecordBackup(line);
    }
    void retract(const std::string& line) noexcept override { retracted.push_back(line); }

    // The failure messages alone, in order.
    std::vector<std::string> failures() const;
    // Nothing was asked, repaired, refused or failed.
    bool silent() const { return asked.empty() && repaired.empty() && tooDamagedPaths.empty() && failed.empty(); }

private:
    // The memo file's entry in `memos`, made when it is first heard of.
    MemoFinding& lastWordOn(const FileFinding& finding);
};

// What a report-only view has looked at: nothing taken, read-only tables
// listed.
LookPolicy ReportPolicy();

// A memo file's finding in the words above.
MemoFinding MemoFindingOf(const FileFinding& finding);

}  // namespace pelmark::test
