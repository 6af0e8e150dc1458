#include "check/TerminalView.h"

#include "check/Interrupt.h"

namespace pelmark::check {

TerminalView::TerminalView(ScanState& state, Console& console, ResultWriter& results, Summary& summary,
                           Answers* answers)
    : state_(state),
      progress_(console),
      results_(results),
      summary_(summary),
      answers_(answers),
      findings_([this](const Finding& finding) { write(finding); })
{
}

void TerminalView::write(const Finding& finding)
{
    summary_.add(finding);
    results_.finding(finding);
}

bool TerminalView::askRepair(const FileFinding&, const RepairQuestion& question)
{
    if (answers_ == nullptr)
        return false;
    const bool yes = answers_->ask(question);
    if (InterruptSignal() != 0) {
        state_.FAbort = true;
        return false;
    }
    return yes;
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
    if (InterruptSignal() != 0)
        state_.FAbort = true;
    progress_.tick();
}

void TerminalView::folderEntered(const std::string& path)
{
    currentFolder_ = path;
    progress_.setFolder(path);
}

}  // namespace pelmark::check
