#include "check/Summary.h"

namespace pelmark::check {

void Summary::add(const TableFinding& finding)
{
    if (finding.judged && finding.facts.damaged) {
        ++damaged;
        if (finding.facts.repairable)
            ++repairable;
        else
            ++tooDamaged;
    }
    if (finding.repaired) {
        ++repaired;
        indexesToRebuild += static_cast<int64_t>(finding.facts.indexFiles.size());
    }
    if (!finding.error.empty())
        ++errors;
}

void Summary::add(const MemoFinding& finding)
{
    if (finding.verdict.needsAttention() || finding.repaired)
        ++memoDamaged;
    if (finding.repaired)
        ++memoRepaired;
    if (!finding.error.empty())
        ++errors;
}

}  // namespace pelmark::check
