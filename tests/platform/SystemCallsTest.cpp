#include "platform/FileIo.h"
#include "platform/SystemCalls.h"

#include "support/CallTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// The table starts as the C library's own functions, and an entry a test
// puts in is what our code calls until it is put back.

namespace pelmark {
namespace {

int g_opens = 0;
int CountingOpenAt(int dirFd, const char* name, int flags, mode_t mode)
{
    ++g_opens;
    return RealSystemCalls().openat(dirFd, name, flags, mode);
}

TEST(SystemCalls, StartsAsTheCLibraryAndTakesATestsEntry)
{
    EXPECT_EQ(Sys().openat, RealSystemCalls().openat);
    EXPECT_EQ(Sys().renameat2, RealSystemCalls().renameat2);
    EXPECT_EQ(Sys().statx, RealSystemCalls().statx);

    test::TempDir dir;
    test::WriteFile(dir / "T.DBF", "x");
    g_opens = 0;
    {
        const test::ScopedCall open(&SystemCalls::openat, CountingOpenAt);
        EXPECT_TRUE(OpenAt(AT_FDCWD, (dir / "T.DBF").c_str(), O_RDONLY).valid());
        EXPECT_EQ(g_opens, 1);
    }
    EXPECT_TRUE(OpenAt(AT_FDCWD, (dir / "T.DBF").c_str(), O_RDONLY).valid());
    EXPECT_EQ(g_opens, 1);
    EXPECT_EQ(Sys().openat, RealSystemCalls().openat);
}

}  // namespace
}  // namespace pelmark
