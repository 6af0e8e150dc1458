#pragma once
// The ScanView of pelmark-check: its findings (gathered by the scan) go to
// stdout as they are complete, the walk's progress to a status line on a
// terminal, and the window's own question to the terminal, to --yes, or to
// No.
//
// A file's finding is written once its check is over (at the walk's next
// event point), so a repair, or an error of the repair, lands on the same
// line as the verdict.

#include "check/Answers.h"
#include "check/Console.h"
#include "check/ProgressLine.h"
#include "check/ResultWriter.h"
#include "check/Summary.h"
#include "repair/findings/FindingCollector.h"
#include "repair/look/TableLook.h"
#include "repair/walk/ScanState.h"
#include "repair/walk/ScanView.h"

#include <string>

namespace pelmark::check {

class TerminalView : public ScanView {
public:
    // `answers` null: nothing is taken for writing or asked about.
    TerminalView(ScanState& state, Console& console, ResultWriter& results, Summary& summary, Answers* answers);

    void folderEntered(const std::string& path) override;
    void folderUnreadable(const std::string&, const std::string&) override {}  // a finding: written as such
    void mountSkipped(const std::string&, const std::string&) override {}      // likewise
    void entryExcluded(const std::string&) override { ++summary_.excluded; }
    void staleCopyFound(const std::string&, bool) override {}                  // likewise
    void showCheckedCount(int32_t value) override { progress_.setChecked(value); }
    void showFrame(int) override {}
    void processPendingEvents() override;
    void tableChecked(const std::string&) override { progress_.addTable(); }
    void findingJudged(const FileFinding&) override {}  // written with the finding
    bool askRepair(const FileFinding& finding, const RepairQuestion& question) override;
    void repairRefused(const FileFinding&) override {}  // the finding says so: too damaged
    void fileRepaired(const FileFinding&) override {}   // likewise: repaired, with its backup
    void fileFailed(const FileFinding&, const Failure&) override {}  // likewise: its error

    // What the walk is to look at for this view: damaged tables it may
    // repair (with --repair), read-only ones, and what every kind finds
    // beside a table.
    LookPolicy policy() const;

    // Where the scan gathers this run's findings; each is written once it is
    // complete.
    FindingCollector& findings() { return findings_; }
    // Writes out the finding still held back; the walk's end calls it too.
    void finishTable() { findings_.finishTable(); }
    // A finding of the run's own (a walk that ended), written at once.
    void write(const Finding& finding);

    // The folder being listed, for an error that ends a walk.
    const std::string& currentFolder() const { return currentFolder_; }

private:
    ScanState& state_;
    ProgressLine progress_;
    ResultWriter& results_;
    Summary& summary_;
    Answers* answers_;

    FindingCollector findings_;
    std::string currentFolder_;
};

}  // namespace pelmark::check
