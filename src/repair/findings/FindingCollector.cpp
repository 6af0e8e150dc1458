#include "repair/findings/FindingCollector.h"

namespace pelmark {

namespace {

// What a repair learnt of other programs' opens of the file, which the
// finding told at its judgement may not know yet.
void TakeOpenFacts(FileFinding& into, const FileFinding& from)
{
    if (from.openCheck)
        into.openCheck = from.openCheck;
    if (from.openElsewhere != OtherOpens::Unknown)
        into.openElsewhere = from.openElsewhere;
    if (!from.openedBy.empty())
        into.openedBy = from.openedBy;
}

}  // namespace

void FindingCollector::finishTable()
{
    lastJudged_.reset();
    if (!pending_)
        return;
    const FileFinding finished = std::move(*pending_);
    pending_.reset();
    complete_(finished);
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
    if (pending_ && pending_->path == finding.path && pending_->judged) {
        FileFinding again = finding;
        again.error = pending_->error;
        again.operational = pending_->operational;
        again.errorCode = pending_->errorCode;
        again.repaired = pending_->repaired;
        again.backup = pending_->backup;
        TakeOpenFacts(again, *pending_);
        TakeOpenFacts(again, finding);
        lastJudged_ = again;
        if (again.worthTelling())
            pending_ = std::move(again);
        else
            pending_.reset();
        return;
    }
    finishTable();
    lastJudged_ = finding;
    if (finding.worthTelling())
        pending_ = finding;
}


void FindingCollector::failed(const FileFinding& finding, const Failure& failure)
{
    if (pending_ && pending_->path == finding.path) {
        pending_->error = failure.message;
        pending_->operational = failure.operational;
        pending_->errorCode = failure.code;
        TakeOpenFacts(*pending_, finding);
        return;
    }
    // A file judged healthy can still fail when it is closed.
    FileFinding failing = lastJudged_ && lastJudged_->path == finding.path ? *lastJudged_ : finding;
    TakeOpenFacts(failing, finding);
    finishTable();
    failing.error = failure.message;
    failing.operational = failure.operational;
    failing.errorCode = failure.code;
    pending_ = std::move(failing);
}

void FindingCollector::repaired(const FileFinding& finding)
{
    if (pending_ && pending_->path == finding.path) {
        pending_->repaired = true;
        pending_->backup = finding.backup;
        TakeOpenFacts(*pending_, finding);
    }
}

void FindingCollector::declined(const std::string& path)
{
    if (pending_ && pending_->path == path)
        pending_->declined = true;
}

void FindingCollector::asking(const std::string& path)
{
    if (pending_ && pending_->path != path)
        finishTable();
}

}  // namespace pelmark
