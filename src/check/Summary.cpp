#include "check/Summary.h"

namespace pelmark::check {

void Summary::add(const TableFinding& finding)
{
    const bool damagedTable = finding.judged && finding.facts.damaged;
    if (damagedTable) {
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
    if (!finding.error.empty()) {
        ++errors;
        if (finding.operational)
            ++operational;
    }
    // A refusal (a twin, in use) of a table not judged is damage left too.
    const bool refused = !finding.error.empty() && !finding.operational;
    if (!finding.repaired && (damagedTable || refused))
        ++damageLeft;
}

void Summary::add(const WalkFailure&)
{
    ++errors;
    ++operational;
}

void Summary::add(const MemoFinding& finding)
{
    if (finding.verdict.needsAttention() || finding.repaired)
        ++memoDamaged;
    if (finding.repaired)
        ++memoRepaired;
    else if (finding.verdict.needsAttention())
        ++damageLeft;
    if (!finding.error.empty()) {
        ++errors;
        if (finding.operational)
            ++operational;
    }
}

Summary Summary::since(const Summary& before) const
{
    Summary d = *this;
    d.checked -= before.checked;
    d.damaged -= before.damaged;
    d.repairable -= before.repairable;
    d.tooDamaged -= before.tooDamaged;
    d.repaired -= before.repaired;
    d.errors -= before.errors;
    d.memoDamaged -= before.memoDamaged;
    d.memoRepaired -= before.memoRepaired;
    d.indexesToRebuild -= before.indexesToRebuild;
    d.mountsSkipped -= before.mountsSkipped;
    d.excluded -= before.excluded;
    d.damageLeft -= before.damageLeft;
    d.operational -= before.operational;
    d.emptyStarts -= before.emptyStarts;
    d.otherFailures -= before.otherFailures;
    return d;
}

int Summary::exitStatus() const
{
    int status = kExitClean;
    if (repaired > 0 || memoRepaired > 0)
        status |= kExitRepaired;
    if (damageLeft > 0)
        status |= kExitDamageLeft;
    if (operational > 0 || emptyStarts > 0 || otherFailures > 0)
        status |= kExitOperational;
    if (interrupted)
        status |= kExitInterrupted;
    return status;
}

}  // namespace pelmark::check
