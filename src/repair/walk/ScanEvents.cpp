/*
 * Forwards each walk and repair event to the findings collector, when there is one, and then to
 * the view, so the findings hold an event before the view hears of it. Entering a folder and each
 * walk point first close the table in progress in the findings. A question is recorded before the
 * view's modal answer, and a no is recorded after it. Events with nothing to gather go to the view
 * alone.
 */
#include "repair/walk/ScanEvents.h"

namespace pelmark {

void ScanEvents::folderEntered(const std::string& path)
{
    if (findings_ != nullptr)
        findings_->finishTable();
    view_.folderEntered(path);
}

void ScanEvents::folderUnreadable(const std::string& path, const std::string& message, ErrorCode code)
{
    // Only the collector gets the start folder and the error code; the view gets just the path and
    // message.
    if (findings_ != nullptr)
        findings_->folderUnreadable(startFolder_, path, message, code);
    view_.folderUnreadable(path, message);
}

void ScanEvents::mountSkipped(const std::string& path, const std::string& fsType)
{
    if (findings_ != nullptr)
        findings_->mountSkipped(path, fsType);
    view_.mountSkipped(path, fsType);
}

void ScanEvents::staleCopyFound(const std::string& path, bool removed)
{
    if (findings_ != nullptr)
        findings_->staleCopy(path, removed);
    view_.staleCopyFound(path, removed);
}

void ScanEvents::walkPoint()
{
    if (findings_ != nullptr)
        findings_->finishTable();
    view_.processPendingEvents();
}

void ScanEvents::judged(const FileFinding& finding)
{
    if (findings_ != nullptr)
        findings_->judged(finding);
    view_.findingJudged(finding);
}

bool ScanEvents::ask(const FileFinding& finding, const RepairQuestion& question)
{
    if (findings_ != nullptr)
        findings_->asking(finding);
    const bool yes = view_.askRepair(finding, question);
    // A yes is not recorded here; only a no becomes a declined finding.
    if (!yes && findings_ != nullptr)
        findings_->declined(finding);
    return yes;
}

void ScanEvents::repaired(const FileFinding& finding)
{
    if (findings_ != nullptr)
        findings_->repaired(finding);
    view_.fileRepaired(finding);
}

void ScanEvents::failed(const FileFinding& finding, const Failure& failure)
{
    if (findings_ != nullptr)
        findings_->failed(finding, failure);
    view_.fileFailed(finding, failure);
}

}  // namespace pelmark
