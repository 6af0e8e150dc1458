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
    void declined(const std::string& path);
    // A question about a file comes: what is held back of another file is
    // told first (the table's line before its memo file's question).
    void asking(const std::string& path);

private:
    std::function<void(const Finding&)> complete_;
    std::optional<FileFinding> pending_;     // needs attention, not yet handed on
    std::optional<FileFinding> lastJudged_;  // the file judged last, while its check lasts
};

}  // namespace pelmark
