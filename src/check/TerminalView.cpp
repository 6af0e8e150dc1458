#include "check/TerminalView.h"

#include "check/Interrupt.h"
#include "check/Printable.h"
#include "check/ReportAppend.h"
#include "platform/Errors.h"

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

int TerminalView::messageBox(const std::string& text, const std::string&, MsgIcon, MsgButtons buttons)
{
    // The boxes after a repair ("исправлена", "слишком сильно повреждена")
    // carry nothing the counters do not tell; only the question matters.
    if (buttons != MsgButtons::YesNo)
        return IDOK;
    // A table that cannot be repaired is not offered: the window would only
    // answer a Yes with "too badly damaged".
    if (answers_ == nullptr || !pending_ || !pending_->judged || !pending_->facts.repairable)
        return IDNO;
    const bool yes = answers_->ask(text);
    if (InterruptSignal() != 0) {
        state_.FAbort = true;
        return IDNO;
    }
    return yes ? IDYES : IDNO;
}

void TerminalView::plainMessage(const std::string& text)
{
    console_.err("pelmark-check: " + EscapeControls(text));
}

void TerminalView::showRestoredCount(int32_t)
{
    // The scanner counts a repair only after the backup's path is in the
    // journal; the finding gets it, and so does the report file.
    if (!pending_ || journal_.empty())
        return;
    pending_->repaired = true;
    pending_->backup = journal_.back();
    try {
        AppendBackupToReport(reportPath_, pending_->backup);
    } catch (const Exception& e) {
        console_.err("pelmark-check: " + EscapeControls("Ошибка: " + e.kindName() + " " + e.text()));
        summary_.errors += 1;
    }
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

void TerminalView::tableJudged(const std::string& path, const TableFacts& facts)
{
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
