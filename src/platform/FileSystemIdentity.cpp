#include "platform/FileSystemIdentity.h"

#include "platform/SystemCalls.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace pelmark {

bool IdentityOf(int fd, FileSystemIdentity& identity)
{
    // One call either way: statx where the kernel has it (it names the
    // mount), fstat where a sandbox or an old kernel refuses it.
    struct statx st {};
    if (Sys().statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &st) == 0) {
        identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
        identity.mountId = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
        return true;
    }
    if (errno != ENOSYS && errno != EPERM)
        return false;
    struct stat old {};
    if (Sys().fstat(fd, &old) != 0)
        return false;
    identity.device = old.st_dev;
    identity.mountId = 0;
    return true;
}

}  // namespace pelmark
