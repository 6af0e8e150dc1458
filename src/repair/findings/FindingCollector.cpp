/*
 * Holds each file's findings back until the walk moves on, so that later events on the same file
 * land in the verdict's finding before it is handed to the callback; those events are a repair,
 * its failure or an answered No. pending_ keeps findings worth telling, in order. lastJudged_
 * keeps the current file's latest verdicts, so a failure after a healthy judgement can still be
 * told with its facts. Every walk point first flushes all that is held.
 */
#include "repair/findings/FindingCollector.h"

#include <algorithm>

namespace pelmark {

namespace {

// What a repair learnt of other programs' opens of the file, which the
// finding told at its judgement may not know yet.
void TakeOpenFacts(FileFinding& into, const FileFinding& from)
{
    // Each fact is copied only when `from` knows it, so an Unknown or empty value never wipes what
    // an earlier event learnt.
    if (from.openCheck)
        into.openCheck = from.openCheck;
    if (from.openElsewhere != OtherOpens::Unknown)
        into.openElsewhere = from.openElsewhere;
    if (!from.openedBy.empty())
        into.openedBy = from.openedBy;
}

bool SameFinding(const FileFinding& a, const FileFinding& b)
{
    // The kind is compared by pointer: findings match only for the same KindWords object.
    return a.path == b.path && a.kind == b.kind;
}

}  // namespace

FileFinding* FindingCollector::pendingFor(const FileFinding& finding)
{
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&finding](const FileFinding& f) { return SameFinding(f, finding); });
    return found == pending_.end() ? nullptr : &*found;
}

void FindingCollector::finishTable()
{
    lastJudged_.clear();
    std::vector<FileFinding> finished;
    // pending_ is emptied before any callback runs, so the loop walks a list of its own.
    finished.swap(pending_);
    for (const FileFinding& finding : finished)
        complete_(finding);
}

void FindingCollector::finishOtherFiles(const std::string& path)
{
    std::vector<FileFinding> finished;
    std::vector<FileFinding> kept;
    for (FileFinding& finding : pending_)
        (finding.path == path ? kept : finished).push_back(std::move(finding));
    pending_ = std::move(kept);
    lastJudged_.erase(std::remove_if(lastJudged_.begin(), lastJudged_.end(),
                                     [&path](const FileFinding& f) { return f.path != path; }),
                      lastJudged_.end());
    for (const FileFinding& finding : finished)
        complete_(finding);
}

void FindingCollector::folderUnreadable(const std::string& startFolder, const std::string& path,
                                        const std::string& message, ErrorCode code)
{
    finishTable();
    complete_(WalkFailure{.folder = startFolder, .at = path, .error = message, .skipped = true, .code = code});
}

void FindingCollector::mountSkipped(const std::string& path, const std::string& fsType)
{
    finishTable();
    complete_(MountSkipped{path, fsType});
}

void FindingCollector::staleCopy(const std::string& path, bool removed)
{
    finishTable();
    complete_(StaleCopy{path, removed});
}

void FindingCollector::judged(const FileFinding& finding)
{
    FileFinding* pending = pendingFor(finding);
    // Judged again while held: the new verdict replaces the old, but the error, repair and backup
    // learnt since are kept, and the new finding's open facts win because they are taken second.
    if (pending != nullptr && pending->judged) {
        FileFinding again = finding;
        again.error = pending->error;
        again.operational = pending->operational;
        again.errorCode = pending->errorCode;
        again.repaired = pending->repaired;
        again.backup = pending->backup;
        TakeOpenFacts(again, *pending);
        TakeOpenFacts(again, finding);
        // A verdict now healthy with no error or repair left drops the held finding instead of
        // telling it.
        if (again.worthTelling())
            *pending = again;
        else
            pending_.erase(pending_.begin() + (pending - pending_.data()));
    } else {
        // A new file: findings of earlier files are complete and go out first.
        finishOtherFiles(finding.path);
        if (finding.worthTelling())
            pending_.push_back(finding);
    }
    const auto last = std::find_if(lastJudged_.begin(), lastJudged_.end(),
                                   [&finding](const FileFinding& f) { return SameFinding(f, finding); });
    if (last != lastJudged_.end())
        *last = finding;
    else
        lastJudged_.push_back(finding);
}

void FindingCollector::failed(const FileFinding& finding, const Failure& failure)
{
    if (FileFinding* pending = pendingFor(finding)) {
        pending->error = failure.message;
        pending->operational = failure.operational;
        pending->errorCode = failure.code;
        TakeOpenFacts(*pending, finding);
        return;
    }
    // A file judged healthy can still fail when it is closed.
    const auto last = std::find_if(lastJudged_.begin(), lastJudged_.end(),
                                   [&finding](const FileFinding& f) { return SameFinding(f, finding); });
    // Not held, as for a file judged with nothing to tell: its last verdict of that kind is
    // revived, or the failing event's own finding when none was kept, and held with the error.
    FileFinding failing = last != lastJudged_.end() ? *last : finding;
    TakeOpenFacts(failing, finding);
    finishOtherFiles(finding.path);
    failing.error = failure.message;
    failing.operational = failure.operational;
    failing.errorCode = failure.code;
    pending_.push_back(std::move(failing));
}

void FindingCollector::repaired(const FileFinding& finding)
{
    if (FileFinding* pending = pendingFor(finding)) {
        pending->repaired = true;
        pending->backup = finding.backup;
        TakeOpenFacts(*pending, finding);
    }
}

void FindingCollector::declined(const FileFinding& finding)
{
    if (FileFinding* pending = pendingFor(finding))
        pending->declined = true;
}

void FindingCollector::asking(const FileFinding& finding)
{
    finishOtherFiles(finding.path);
}

}  // namespace pelmark
