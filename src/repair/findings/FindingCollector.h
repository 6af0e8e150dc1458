#pragma once
// Turns the scan's events into findings, each handed on once it is
// complete: a table's finding when its check is over (at the walk's next
// point), so that a repair, or an error of the repair, ends up in the same
// finding as the verdict. pelmark-check writes each at once; the window
// gathers them for the end of its run.

#include "repair/findings/Findings.h"

#include <functional>
#include <optional>
#include <string>

namespace pelmark {

class FindingCollector {
public:
    explicit FindingCollector(std::function<void(const Finding&)> complete) : complete_(std::move(complete)) {}

    // Hands on the table finding still held back: at every point of the
    // walk after a table, and at the walk's end.
    void finishTable();

    void folderUnreadable(const std::string& startFolder, const std::string& path, const std::string& message);
    void mountSkipped(const std::string& path, const std::string& fsType);
    void staleCopy(const std::string& path, bool removed);
    // A table judged; judged again while it is held, the same table's
    // finding takes the new facts (and a table healthy now has none).
    void tableJudged(const std::string& path, const TableFacts& facts);
    void tableFailed(const std::string& path, const Failure& failure);
    void tableRepaired(const std::string& path, const std::string& backup);
    void memoJudged(const MemoFinding& finding);

    // Whether a table was judged since the last finishTable().
    bool tableUnderWay() const { return pending_.has_value() || !lastJudgedPath_.empty(); }
    // The finding held back is this table's, judged: a new judgement of it
    // is the same table judged again.
    bool holds(const std::string& path) const { return pending_ && pending_->path == path && pending_->judged; }
    // This table was judged, or has a finding held back.
    bool knows(const std::string& path) const
    {
        return (pending_ && pending_->path == path) || path == lastJudgedPath_;
    }

private:
    std::function<void(const Finding&)> complete_;
    std::optional<TableFinding> pending_;  // a damaged or failed table, not yet handed on
    std::string lastJudgedPath_;           // the table judged last, while its check lasts
    TableFacts lastFacts_;
};

}  // namespace pelmark
