/*
 * Adds up the run's counts from findings and turns them into the exit status; each kind's counts
 * sit in a vector indexed by that kind's place in AllKinds(), grown on demand. The member-pointer
 * tables let since() subtract every figure in one loop, so one start folder's figures are the
 * running totals minus a copy taken before its walk.
 */
#include "check/Summary.h"

#include "repair/kinds/Kinds.h"

#include <algorithm>

namespace pelmark::check {

namespace {

// A kind not in AllKinds() gives AllKinds().size(), one past the end.
size_t PlaceOf(const KindWords& kind)
{
    const auto& kinds = AllKinds();
    return static_cast<size_t>(std::find(kinds.begin(), kinds.end(), &kind) - kinds.begin());
}

// Every figure of the run but the kinds' own, for what is done to them all.
constexpr int64_t Summary::*kFigures[] = {
    &Summary::checked,   &Summary::errors,     &Summary::indexesToRebuild, &Summary::mountsSkipped,
    &Summary::excluded,  &Summary::damageLeft, &Summary::operational,      &Summary::emptyStarts,
    &Summary::otherFailures,
};
constexpr int64_t KindCounts::*kKindFigures[] = {
    &KindCounts::damaged,
    &KindCounts::repairable,
    &KindCounts::tooDamaged,
    &KindCounts::lost,
    &KindCounts::repaired,
    &KindCounts::left,
};

}  // namespace

const KindCounts& Summary::of(const KindWords& kind) const
{
    // A shared zero record answers for kinds never counted, so a const call never grows the
    // vector.
    static const KindCounts none;
    const size_t place = PlaceOf(kind);
    return place < kinds.size() ? kinds[place] : none;
}

KindCounts& Summary::of(const KindWords& kind)
{
    const size_t place = PlaceOf(kind);
    if (kinds.size() <= place)
        kinds.resize(place + 1);
    return kinds[place];
}

void Summary::add(const FileFinding& finding)
{
    KindCounts& counts = of(*finding.kind);
    // Damage counts a judged file that needs attention, or one repaired, and places it in exactly
    // one of lost, repairable or tooDamaged.
    const bool damaged = (finding.judged && finding.needsAttention) || finding.repaired;
    if (damaged) {
        ++counts.damaged;
        if (finding.lost)
            ++counts.lost;
        else if (finding.repairable)
            ++counts.repairable;
        else
            ++counts.tooDamaged;
    }
    if (finding.repaired) {
        ++counts.repaired;
        indexesToRebuild += static_cast<int64_t>(finding.toRebuild.size());
    }
    if (!finding.error.empty()) {
        ++errors;
        if (finding.operational)
            ++operational;
    }
    // A refusal (a twin, in use) of a file not judged is damage left too.
    const bool refused = !finding.error.empty() && !finding.operational;
    // A repaired file never counts as left, and an operational error without a judgement does not
    // count as left either.
    if (!finding.repaired && ((finding.judged && finding.needsAttention) || refused)) {
        ++damageLeft;
        ++counts.left;
    }
}

void Summary::add(const WalkFailure&)
{
    ++errors;
    ++operational;
}

Summary Summary::since(const Summary& before) const
{
    Summary d = *this;
    for (const auto figure : kFigures)
        d.*figure -= before.*figure;
    // Kinds first counted after `before` was taken keep their full figures.
    for (size_t place = 0; place < d.kinds.size(); ++place)
        if (place < before.kinds.size())
            for (const auto figure : kKindFigures)
                d.kinds[place].*figure -= before.kinds[place].*figure;
    return d;
}

int Summary::exitStatus() const
{
    int status = kExitClean;
    if (std::any_of(kinds.begin(), kinds.end(), [](const KindCounts& k) { return k.repaired > 0; }))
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
