#include "check/TerminalView.h"

#include "check/Interrupt.h"
#include "check/Printable.h"
#include "repair/journal/ReportFile.h"
#include "platform/Errors.h"
#include "repair/findings/TableTexts.h"

namespace pelmark::check {

TerminalView::TerminalView(ScanState& state, const Journal& journal, Console& console, ResultWriter& results,
                           Summary& summary, Answers* answers, std::string reportPath)
    : state_(state),
      journal_(journal),
      console_(console),
      progress_(console),
      results_(results),
      summary_(summary),
      answers_(answers),
      reportPath_(std::move(reportPath)),
      findings_([this](const Finding& finding) { write(finding); })
{
}

void TerminalView::write(const Finding& finding)
{
    summary_.add(finding);
    results_.finding(finding);
}

bool TerminalView::askRepair(const std::string& path, const TableFacts& facts)
{
    if (answers_ == nullptr)
        return false;
    const bool yes = answers_->ask(DamagedTableQuestion(path, facts.headerCount, facts.actual));
    if (InterruptSignal() != 0) {
        state_.FAbort = true;
        return false;
    }
    return yes;
}

bool TerminalView::askMemoRepair(const MemoFinding& memo)
{
    if (answers_ == nullptr)
        return false;
    findings_.finishTable();  // the table's own line comes before the memo file's question
    const bool yes =
        answers_->ask(DamagedMemoQuestion(memo.path, memo.verdict.nextFreeBlock, memo.verdict.blocksBySize));
    if (InterruptSignal() != 0) {
        state_.FAbort = true;
        return false;
    }
    return yes;
}

void TerminalView::recordBackup(const std::string& backupPath, const std::string& unchanged)
{
    // Before the header changes: a failure here leaves the table as it was
    // and becomes the table's own error.
    RecordBackupInReport(reportPath_, backupPath, unchanged);
}

void TerminalView::retractBackup(const std::string& backupPath)
{
    RetractFromReport(reportPath_, backupPath);
}

void TerminalView::tableRepaired(const std::string& path, const std::string& backup)
{
    findings_.tableRepaired(path, backup);
}

LookPolicy TerminalView::policy() const
{
    LookPolicy policy;
    // Without --repair nothing is taken; a table whose count cannot be
    // rewritten is not offered (the window would only answer a Yes with
    // "too badly damaged").
    policy.take = answers_ != nullptr ? TakePolicy::RepairableOnly : TakePolicy::Never;
    policy.readOnly = ReadOnlyTables::ListWithErrors;
    policy.wantsCompanions = true;
    return policy;
}

void TerminalView::processPendingEvents()
{
    if (findings_.tableUnderWay())
        findings_.finishTable();
    if (InterruptSignal() != 0)
        state_.FAbort = true;
    progress_.tick();
}

void TerminalView::folderEntered(const std::string& path)
{
    findings_.finishTable();
    currentFolder_ = path;
    progress_.setFolder(path);
}

void TerminalView::memoJudged(const MemoFinding& finding)
{
    findings_.memoJudged(finding);
}

void TerminalView::folderUnreadable(const std::string& path, const std::string& message)
{
    findings_.folderUnreadable(walkRoot_, path, message);
}

void TerminalView::mountSkipped(const std::string& path, const std::string& fsType)
{
    findings_.mountSkipped(path, fsType);
}

void TerminalView::staleCopyFound(const std::string& path, bool removed)
{
    findings_.staleCopy(path, removed);
}

void TerminalView::tableJudged(const std::string& path, const TableFacts& facts)
{
    if (!findings_.holds(path))
        progress_.addTable();
    findings_.tableJudged(path, facts);
}

void TerminalView::tableFailed(const std::string& path, const Failure& failure)
{
    if (!findings_.knows(path))
        progress_.addTable();
    findings_.tableFailed(path, failure);
}

}  // namespace pelmark::check
