#pragma once
// The fault sweep's hand on the system-call table: while armed, every call
// through it is counted, and call number N fails (EIO or ENOSPC), kills
// the process on the spot, or lets another program's deed in first; a
// chosen read of a folder's entries can fail on its own. Calls made inside the C library on our behalf (mkostemp's open,
// a fortified open) cannot hide from it: there are none that bypass the
// table.

#include <functional>

namespace pelmark::test {

struct FaultPlan {
    // Hook: `hook` runs right before call N goes through, as another
    // program would act between two of our calls (it must make its own
    // calls around the table, not through it).
    enum class Mode { Eio, Enospc, Kill, Hook };
    long at = 0;               // the call to hit; 0 counts only
    Mode mode = Mode::Eio;
    long folderReadFailsAt = 0;  // the Nth getdents64 fails with EIO; 0: none
    std::function<void()> hook;
    // F_SETLEASE answers EINVAL, as on a file system that keeps no leases.
    bool leasesRefused = false;
};

// Puts the counting entries in the table.
void ArmFaults(const FaultPlan& plan);
// Puts the real entries back; answers the calls counted.
long DisarmFaults();
// The number of the last pwrite counted since the table was armed.
long LastWriteCall();

}  // namespace pelmark::test
