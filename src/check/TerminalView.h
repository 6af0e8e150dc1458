#pragma once
// The ScanView of pelmark-check: it turns what the walk tells into findings
// on stdout, a progress line on a terminal, and answers to the window's own
// question from the terminal, from --yes, or No.
//
// A table's finding is written once its check is over (at the walk's next
// event point), so a repair, or an error of the repair, lands on the same
// line as the verdict.

#include "check/Answers.h"
#include "check/Console.h"
#include "check/ProgressLine.h"
#include "check/ResultWriter.h"
#include "check/Summary.h"
#include "repair/findings/FindingCollector.h"
#include "repair/journal/Journal.h"
#include "repair/walk/ScanState.h"
#include "repair/walk/ScanView.h"
#include "repair/look/TableLook.h"

#include <optional>
#include <string>

namespace pelmark::check {

class TerminalView : public ScanView {
public:
    // `answers` null: nothing is taken for writing or asked about.
    // `reportPath` is where each backup made is recorded.
    TerminalView(ScanState& state, const Journal& journal, Console& console, ResultWriter& results, Summary& summary,
                 Answers* answers, std::string reportPath);

    void showCheckedCount(int32_t value) override { progress_.setChecked(value); }
    void showFrame(int) override {}
    void processPendingEvents() override;
    bool askRepair(const std::string& path, const TableFacts& facts) override;
    void tooDamaged(const std::string&) override {}
    void recordBackup(const std::string& backupPath, const std::string& unchanged) override;
    void retractBackup(const std::string& backupPath) override;
    void tableRepaired(const std::string& path, const std::string& backup) override;
    void memoJudged(const MemoFinding& finding) override;
    bool askMemoRepair(const MemoFinding& memo) override;
    void folderEntered(const std::string& path) override;
    void folderUnreadable(const std::string& path, const std::string& message) override;
    void mountSkipped(const std::string& path, const std::string& fsType) override;
    void staleCopyFound(const std::string& path, bool removed) override;
    void entryExcluded(const std::string&) override { ++summary_.excluded; }
    void tableJudged(const std::string& path, const TableFacts& facts) override;
    void tableFailed(const std::string& path, const Failure& failure) override;

    // What the walk is to look at for this view: damaged tables it may
    // repair (with --repair), read-only ones, index and memo files.
    LookPolicy policy() const;

    // Writes out the finding still held back; the walk's end calls it too.
    void finishTable() { findings_.finishTable(); }
    // A finding of the run's own (a walk that ended), written at once.
    void write(const Finding& finding);

    // The folder being listed, for an error that ends a walk.
    const std::string& currentFolder() const { return currentFolder_; }
    // The folder given on the command line that is being walked.
    void setWalkRoot(const std::string& folder) { walkRoot_ = folder; }

private:
    ScanState& state_;
    const Journal& journal_;
    Console& console_;
    ProgressLine progress_;
    ResultWriter& results_;
    Summary& summary_;
    Answers* answers_;
    std::string reportPath_;

    FindingCollector findings_;
    std::string currentFolder_;
    std::string walkRoot_;
};

}  // namespace pelmark::check
