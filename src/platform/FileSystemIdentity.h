#pragma once
// Which mounted file system a folder belongs to. The device alone does not
// tell: a bind mount shows the same file system again, with the same device,
// at another place in the tree, and a walk that entered it could meet the
// same folders twice, or forever. The kernel's mount ID tells them apart.

#include <sys/types.h>

#include <cstdint>

namespace pelmark {

struct FileSystemIdentity {
    dev_t device = 0;
    uint64_t mountId = 0;  // 0: the kernel did not say (before Linux 5.8)

    bool sameMount(const FileSystemIdentity& other) const
    {
        return device == other.device && (mountId == 0 || other.mountId == 0 || mountId == other.mountId);
    }
};

// The identity of the open file `fd`, and whether it is a folder; false
// with errno set when it cannot be had.
bool IdentityOf(int fd, FileSystemIdentity& identity);

}  // namespace pelmark
