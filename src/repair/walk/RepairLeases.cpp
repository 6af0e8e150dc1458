/*
 * Takes a write lease on the held file and, when something is held alongside, on that too, and
 * treats them as one pair: both must be leases for Lease, and a failed confirm lets both go.
 */
#include "repair/walk/RepairLeases.h"

namespace pelmark {

RepairLeases::RepairLeases(HeldFile& held)
    : file_(held.file->descriptor()), hasAlongside_(held.alongside != nullptr)
{
    if (hasAlongside_)
        alongside_ = WriteLease(held.alongside->descriptor());
}

OpenCheck RepairLeases::check() const
{
    // One file whose lease proves nothing makes the whole pair Locks.
    const bool leased = file_.check() == OpenCheck::Lease && (!hasAlongside_ || alongside_.check() == OpenCheck::Lease);
    return leased ? OpenCheck::Lease : OpenCheck::Locks;
}

void RepairLeases::confirm()
{
    try {
        file_.confirm();
        alongside_.confirm();
    } catch (...) {
        // Both leases are let go before the rethrow, so a refused confirm leaves none held.
        release();
        throw;
    }
}

void RepairLeases::release() noexcept
{
    file_.release();
    alongside_.release();
}

OtherOpens ProbeHeld(HeldFile& held) noexcept
{
    const OtherOpens file = ProbeOtherOpens(held.file->descriptor());
    // Some on the file answers at once, without probing what is held alongside.
    if (!held.alongside || file == OtherOpens::Some)
        return file;
    const OtherOpens alongside = ProbeOtherOpens(held.alongside->descriptor());
    if (alongside == OtherOpens::Some)
        return alongside;
    // Unknown from either probe wins over None.
    return file == OtherOpens::Unknown || alongside == OtherOpens::Unknown ? OtherOpens::Unknown : OtherOpens::None;
}

}  // namespace pelmark
