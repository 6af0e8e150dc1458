#include "platform/Process.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmark {
namespace {

// A program started with standard output and error closed must not hand
// those numbers to the files it opens next: a stray message would land in a
// table. They are opened on /dev/null first.
TEST(Process, StandardDescriptorsAreOpenBeforeAnythingElse)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(1);
        ::close(2);
        EnsureStandardDescriptors();
        struct stat one {}, two {}, null {};
        const bool ok = ::fstat(1, &one) == 0 && ::fstat(2, &two) == 0 && ::stat("/dev/null", &null) == 0 &&
                        one.st_rdev == null.st_rdev && two.st_rdev == null.st_rdev;
        const int next = ::open("/dev/null", O_RDONLY);
        ::_exit(ok && next > 2 ? 0 : 1);
    }
    const int status = test::WaitForChild(pid);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Process, TheMaskIsReadWithoutChangingIt)
{
    const mode_t before = ::umask(027);
    EXPECT_EQ(CurrentUmask(), 027u);
    EXPECT_EQ(CurrentUmask(), 027u);  // reading it changed nothing
    ::umask(before);
    EXPECT_EQ(CurrentUmask(), before);
}

}  // namespace
}  // namespace pelmark
