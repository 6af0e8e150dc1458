#pragma once
// Findings as JSON lines, one object each, for scripts; a file's fields are
// its kind's:
//   {"type":"table","path":...,"verdict":"repairable","header_count":12,...}
//   {"type":"walk_error","folder":...,"at":...,"error":...}
//   {"type":"memo","path":...,"table":...,"verdict":"damaged",...}
//   {"type":"summary","checked":...,...}

#include "check/Console.h"
#include "check/ResultWriter.h"

namespace pelmark::check {

class JsonResults : public ResultWriter {
public:
    JsonResults(Console& console, bool repairRun) : console_(console), repairRun_(repairRun) {}
    void finding(const Finding& finding) override;
    void summary(const Summary& summary, const RunFacts& run) override;

private:
    void file(const FileFinding& finding);
    void walkFailure(const WalkFailure& failure);
    void mountSkipped(const MountSkipped& mount);
    void staleCopy(const StaleCopy& copy);

    Console& console_;
    Priority priority_ = Priority::None;  // of the finding being written
    bool repairRun_;
};

}  // namespace pelmark::check
