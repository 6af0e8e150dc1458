#pragma once
// The fault sweep's hand on the system-call table: while armed, every call
// through it is counted, and call number N fails (EIO or ENOSPC) or kills
// the process on the spot; a chosen read of a folder's entries can fail on
// its own. Calls made inside the C library on our behalf (mkostemp's open,
// a fortified open) cannot hide from it: there are none that bypass the
// table.

namespace pelmark::test {

struct FaultPlan {
    enum class Mode { Eio, Enospc, Kill };
    long at = 0;               // the call to hit; 0 counts only
    Mode mode = Mode::Eio;
    long folderReadFailsAt = 0;  // the Nth getdents64 fails with EIO; 0: none
};

// Puts the counting entries in the table.
void ArmFaults(const FaultPlan& plan);
// Puts the real entries back; answers the calls counted.
long DisarmFaults();

}  // namespace pelmark::test
