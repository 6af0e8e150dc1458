#include "repair/findings/FindingCollector.h"

namespace pelmark {

void FindingCollector::finishTable()
{
    lastJudgedPath_.clear();
    if (!pending_)
        return;
    const TableFinding finished = std::move(*pending_);
    pending_.reset();
    complete_(finished);
}

void FindingCollector::folderUnreadable(const std::string& startFolder, const std::string& path,
                                        const std::string& message)
{
    finishTable();
    complete_(WalkFailure{startFolder, path, message, true});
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

void FindingCollector::tableJudged(const std::string& path, const TableFacts& facts)
{
    if (pending_ && pending_->path == path && pending_->judged) {
        lastFacts_ = facts;
        if (facts.damaged)
            pending_->facts = facts;
        else
            pending_.reset();
        return;
    }
    finishTable();
    lastJudgedPath_ = path;
    lastFacts_ = facts;
    if (facts.damaged)
        pending_ = TableFinding{path, true, facts, {}, false, {}};
}

void FindingCollector::tableFailed(const std::string& path, const Failure& failure)
{
    if (pending_ && pending_->path == path) {
        pending_->error = failure.message;
        pending_->operational = failure.operational;
        return;
    }
    // A table judged healthy can still fail when it is closed.
    const bool judged = path == lastJudgedPath_;
    const TableFacts facts = lastFacts_;
    finishTable();
    pending_ = TableFinding{path, judged, judged ? facts : TableFacts{}, failure.message, false, {}};
    pending_->operational = failure.operational;
}

void FindingCollector::tableRepaired(const std::string& path, const std::string& backup)
{
    if (pending_ && pending_->path == path) {
        pending_->repaired = true;
        pending_->backup = backup;
    }
}

void FindingCollector::memoJudged(const MemoFinding& finding)
{
    if (!finding.verdict.needsAttention() && !finding.repaired && finding.error.empty() && !finding.notRegular)
        return;
    finishTable();  // the table's own line comes first
    complete_(finding);
}

}  // namespace pelmark
