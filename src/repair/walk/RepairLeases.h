#pragma once
// The write leases a repair holds from the answer to the write: on the file
// it writes, and on what it holds alongside (a memo file's table), so that a
// program that has either open stops it. Taken only after the user's Да: a
// lease held through a question would make every other program's open of
// the file wait for the answer.

#include "platform/WriteLease.h"
#include "repair/kinds/DamageKind.h"

namespace pelmark {

class RepairLeases {
public:
    // Throws EInOutError, code 32, when another program has either file
    // open.
    explicit RepairLeases(HeldFile& held);

    // Lease: every open on this machine is seen; Locks: a lease proved
    // nothing for at least one of the files, and only locks keep others out.
    OpenCheck check() const;
    // Throws EInOutError, code 32 (both let go at once), once another
    // program waits to open either file.
    void confirm();
    void release() noexcept;

private:
    WriteLease file_;
    WriteLease alongside_;
    bool hasAlongside_ = false;
};

// Whether another program has a held file (or what is held alongside it)
// open, by leases taken and let go at once.
OtherOpens ProbeHeld(HeldFile& held) noexcept;

}  // namespace pelmark
