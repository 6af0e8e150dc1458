#include "check/TerminalView.h"

#include "check/Interrupt.h"
#include "check/Printable.h"
#include "repair/ReportFile.h"
#include "platform/Errors.h"
#include "repair/TableTexts.h"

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
      reportPath_(std::move(reportPath))
{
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

void TerminalView::recordBackup(const std::string& backupPath)
{
    // Before the header changes: a failure here leaves the table as it was
    // and becomes the table's own error.
    AppendToReport(reportPath_, backupPath);
}

void TerminalView::tableRepaired(const std::string& path, const std::string& backup)
{
    if (pending_ && pending_->path == path) {
        pending_->repaired = true;
        pending_->backup = backup;
    }
}

LookPolicy TerminalView::policy() const
{
    LookPolicy policy;
    // Without --repair nothing is taken; a table whose count cannot be
    // rewritten is not offered (the window would only answer a Yes with
    // "too badly damaged").
    policy.take = answers_ != nullptr ? TakePolicy::RepairableOnly : TakePolicy::Never;
    policy.listsReadOnly = true;
    policy.wantsCompanions = true;
    return policy;
}

void TerminalView::processPendingEvents()
{
    if (pending_ || !lastJudgedPath_.empty())
        finishTable();
    if (InterruptSignal() != 0)
        state_.FAbort = true;
    progress_.tick();
}

void TerminalView::folderEntered(const std::string& path)
{
    finishTable();
    currentFolder_ = path;
    progress_.setFolder(path);
}

void TerminalView::memoJudged(const MemoFinding& finding)
{
    if (finding.verdict.readable && !finding.verdict.damaged)
        return;
    finishTable();  // the table's own line comes first
    summary_.add(finding);
    results_.memo(finding);
}

void TerminalView::folderUnreadable(const std::string& path, const std::string& message)
{
    finishTable();
    const WalkFailure failure{walkRoot_, path, message, true};
    summary_.add(failure);
    results_.walkFailure(failure);
}

void TerminalView::tableJudged(const std::string& path, const TableFacts& facts)
{
    if (pending_ && pending_->path == path && pending_->judged) {
        // Judged again while it was held: a live program wrote to it. Its
        // line tells what it holds now, and a table healthy now gets none.
        lastFacts_ = facts;
        if (facts.damaged)
            pending_->facts = facts;
        else
            pending_.reset();
        return;
    }
    finishTable();
    progress_.addTable();
    lastJudgedPath_ = path;
    lastFacts_ = facts;
    if (facts.damaged)
        pending_ = TableFinding{path, true, facts, {}, false, {}};
}

void TerminalView::tableFailed(const std::string& path, const std::string& message)
{
    if (pending_ && pending_->path == path) {
        pending_->error = message;
        return;
    }
    // A table judged healthy can still fail when it is closed.
    const bool judged = path == lastJudgedPath_;
    const TableFacts facts = lastFacts_;
    finishTable();
    if (!judged)
        progress_.addTable();
    pending_ = TableFinding{path, judged, judged ? facts : TableFacts{}, message, false, {}};
}

void TerminalView::finishTable()
{
    lastJudgedPath_.clear();
    if (!pending_)
        return;
    summary_.add(*pending_);
    results_.table(*pending_);
    pending_.reset();
}

}  // namespace pelmark::check
