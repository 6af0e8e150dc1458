#include "platform/FileSystemIdentity.h"
#include "platform/OpenFolder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

// A walk stays on its mount: two folders of one file system are one mount,
// another file system is not, and a bind mount is told by its mount ID.

namespace pelmark {
namespace {

using test::TempDir;

TEST(FileSystemIdentity, OneMountOneIdentity)
{
    TempDir dir;
    const Fd a = OpenFolder(dir.makeDir("a"));
    const Fd b = OpenFolder(dir.makeDir("b"));
    const Fd proc = OpenFolder("/proc");
    FileSystemIdentity ia, ib, ip;
    ASSERT_TRUE(IdentityOf(a.get(), ia));
    ASSERT_TRUE(IdentityOf(b.get(), ib));
    ASSERT_TRUE(IdentityOf(proc.get(), ip));
    EXPECT_TRUE(ia.sameMount(ib));
    EXPECT_FALSE(ia.sameMount(ip));

    // A bind mount shows the same device again: only the mount ID tells.
    const FileSystemIdentity bound{ia.device, ia.mountId + 1};
    EXPECT_EQ(ia.sameMount(bound), ia.mountId == 0);
    EXPECT_TRUE(ia.sameMount(FileSystemIdentity{ia.device, 0}));  // an old kernel said nothing

    errno = 0;
    FileSystemIdentity none;
    EXPECT_FALSE(IdentityOf(-1, none));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace pelmark
