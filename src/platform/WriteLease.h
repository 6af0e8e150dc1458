#pragma once
// Whether another program has a file open, as the kernel of this machine
// knows it. No lock shows a program that merely has a table open, nor an
// SMB client's open on a Samba server, in any of its sharing modes; a write
// lease (F_SETLEASE, F_WRLCK) does: it is granted only while no other
// descriptor of the file is open through this kernel, ours included, and
// while it is held a new open of the file waits for its holder.
//
// The kernel tells the holder of a lease that an opener waits with SIGIO,
// whose default action ends the process; the signal is set aside before
// the first lease, and a break is learnt by asking (F_GETLEASE).

#include "platform/Fd.h"

namespace pelmark {

// What a repair could check of other programs' opens of its file.
enum class OpenCheck {
    Lease,  // a write lease: every open of the file on this machine
    Locks,  // other programs' locks alone: a lease proves nothing there
};

// "lease", "locks": the words of pelmark-check's JSON.
const char* OpenCheckName(OpenCheck check);

// Sets SIGIO aside (ignored) for the whole process; again is harmless.
void SetLeaseBreakSignalAside();

// Other opens of a file, by a lease taken and let go at once on `fd`, its
// only descriptor in this process. Unknown where a lease proves nothing
// (a network or FUSE file system, not the file's owner and no CAP_LEASE, a
// kernel without leases) or the question itself failed: never "not open".
enum class OtherOpens { None, Some, Unknown };
OtherOpens ProbeOtherOpens(int fd) noexcept;

// A write lease held on one descriptor until it is let go (or the object
// goes). Nothing of ours may open the file while it is held: that open
// would wait for ourselves.
class WriteLease {
public:
    WriteLease() = default;
    // Takes the lease on `fd`. Throws EInOutError, code 32, while another
    // descriptor of the file is open anywhere on this machine; where a
    // lease proves nothing, takes none and says so in check().
    explicit WriteLease(int fd);
    ~WriteLease();
    WriteLease(WriteLease&& other) noexcept;
    WriteLease& operator=(WriteLease&& other) noexcept;
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

    OpenCheck check() const { return check_; }
    bool held() const { return fd_ >= 0; }

    // Still ours: no other program has tried to open the file since it was
    // taken, and the kernel has not taken it back. Otherwise lets go at
    // once, so the opener goes on, and throws EInOutError, code 32. Does
    // nothing where no lease is held.
    void confirm();
    // Lets go; the file's waiting openers go on.
    void release() noexcept;

private:
    int fd_ = -1;
    OpenCheck check_ = OpenCheck::Locks;
};

}  // namespace pelmark
