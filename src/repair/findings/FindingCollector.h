#pragma once
// Turns the scan's events into findings, each handed on once it is
// complete: a file's finding when the next file's begins or the walk
// reaches its next point, so that a repair, or an error of the repair,
// ends up in the same finding as the verdict. The scan feeds it; pelmark-
// check writes each finding at once, the window gathers them for the end
// of its run.

#include "repair/findings/Findings.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

class FindingCollector {
public:
    explicit FindingCollector(std::function<void(const Finding&)> complete) : complete_(std::move(complete)) {}

    // Hands on the finding still held back: at every point of the walk,
    // and at the walk's end.
    void finishTable();

    void folderUnreadable(const std::string& startFolder, const std::string& path, const std::string& message,
                          ErrorCode code);
    void mountSkipped(const std::string& path, const std::string& fsType);
    void staleCopy(const std::string& path, bool removed);
    // A file judged; judged again while it is held, the same file's
    // finding takes the new facts (and one healthy now has none).
    void judged(const FileFinding& finding);
    void failed(const FileFinding& finding, const Failure& failure);
    void repaired(const FileFinding& finding);
    void declined(const FileFinding& finding);
    // A question about a file comes: what is held back of another file is
    // told first (the table's line before its memo file's question).
    void asking(const FileFinding& finding);

private:
    // The finding of the same file and kind held back; null when none.
    FileFinding* pendingFor(const FileFinding& finding);
    // Hands on what is held back of other files than `path`.
    void finishOtherFiles(const std::string& path);

    std::function<void(const Finding&)> complete_;
    // A file's findings are keyed by the file and the kind: two kinds that
    // judge one file each have their own.
    std::vector<FileFinding> pending_;     // need attention, not yet handed on, in order
    std::vector<FileFinding> lastJudged_;  // the file's findings judged last, while its check lasts
};

}  // namespace pelmark
