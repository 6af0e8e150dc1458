#include "platform/WriteLease.h"

#include "platform/Errors.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace pelmark {

namespace {

// File systems whose files other machines open too (the network shares of
// the drive map), and FUSE, whose driver may serve anyone: a lease there
// sees only this machine's opens, and a CIFS or NFSv4 client answers EAGAIN
// whenever the server gives no delegation, which is no open of anyone's.
bool LeaseProvesNothingOn(uint32_t type)
{
    switch (type) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2/3
    case 0x65735546u:  // FUSE (sshfs, glusterfs, davfs, ...)
    case 0x01021997u:  // 9P
    case 0x00C36400u:  // Ceph
    case 0x5346414Fu:  // AFS
    case 0x6B414653u:  // kAFS
        return true;
    default:
        return false;
    }
}

// Not the file's owner and no CAP_LEASE, a file system or kernel without
// leases: the lock checks alone, and the output says so.
bool NoLeaseHere(int err)
{
    return err == EACCES || err == EPERM || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

bool OpenElsewhere(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK;
}

// False where a lease proves nothing; throws when the question fails.
bool LeaseTellsOn(int fd)
{
    struct statfs st {};
    if (Sys().fstatfs(fd, &st) != 0)
        ThrowErrno(errno);
    return !LeaseProvesNothingOn(static_cast<uint32_t>(st.f_type));
}

}  // namespace

const char* OpenCheckName(OpenCheck check)
{
    return check == OpenCheck::Lease ? "lease" : "locks";
}

void SetLeaseBreakSignalAside()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGIO, SIG_IGN); });
}

OtherOpens ProbeOtherOpens(int fd) noexcept
{
    try {
        if (!LeaseTellsOn(fd))
            return OtherOpens::Unknown;
        SetLeaseBreakSignalAside();
        if (Sys().fcntlLease(fd, F_SETLEASE, F_WRLCK) == 0) {
            Sys().fcntlLease(fd, F_SETLEASE, F_UNLCK);
            return OtherOpens::None;
        }
        return OpenElsewhere(errno) ? OtherOpens::Some : OtherOpens::Unknown;
    } catch (...) {
        return OtherOpens::Unknown;
    }
}

WriteLease::WriteLease(int fd)
{
    if (!LeaseTellsOn(fd))
        return;
    SetLeaseBreakSignalAside();
    if (Sys().fcntlLease(fd, F_SETLEASE, F_WRLCK) != 0) {
        if (OpenElsewhere(errno))
            throw EInOutError(io_code::kSharingViolation);
        if (NoLeaseHere(errno))
            return;
        ThrowErrno(errno);
    }
    fd_ = fd;
    check_ = OpenCheck::Lease;
}

WriteLease::~WriteLease()
{
    release();
}

WriteLease::WriteLease(WriteLease&& other) noexcept : fd_(other.fd_), check_(other.check_)
{
    other.fd_ = -1;
}

WriteLease& WriteLease::operator=(WriteLease&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        check_ = other.check_;
        other.fd_ = -1;
    }
    return *this;
}

void WriteLease::confirm()
{
    if (fd_ < 0)
        return;
    // While an opener waits, the lease answers the type it is being broken
    // to (F_RDLCK or F_UNLCK); once the break time is out, it is gone.
    const int type = Sys().fcntlLease(fd_, F_GETLEASE, 0);
    if (type == F_WRLCK)
        return;
    const int err = errno;
    release();
    if (type < 0)
        ThrowErrno(err);
    throw EInOutError(io_code::kSharingViolation);
}

void WriteLease::release() noexcept
{
    if (fd_ < 0)
        return;
    Sys().fcntlLease(fd_, F_SETLEASE, F_UNLCK);
    fd_ = -1;
}

}  // namespace pelmark
