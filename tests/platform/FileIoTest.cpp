#include "platform/Errors.h"
#include "platform/FileIo.h"

#include "support/CallTable.h"
#include "support/HostFileSteps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

// The loops every call of ours goes through: a signal or a short transfer
// is no failure, a write that moves nothing is one, and a block read or
// written in part is told by its own code.

namespace pelmark {
namespace {

using test::IoCodeOf;
using test::TempDir;

// pwrite as a slow pipe or a signal would answer it: now EINTR, now one
// byte, never the whole buffer at once.
int g_calls = 0;
ssize_t OneByteOrInterrupted(int fd, const void* data, size_t count, off_t offset)
{
    if (++g_calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return RealSystemCalls().pwrite(fd, data, count > 0 ? 1 : 0, offset);
}

ssize_t MovesNothing(int, const void*, size_t, off_t)
{
    return 0;
}

ssize_t ReadInterruptedOnce(int fd, void* buffer, size_t count, off_t offset)
{
    if (g_calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    return RealSystemCalls().pread(fd, buffer, count, offset);
}

class FileIoTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "T.DBF";
    Fd fd;
    void SetUp() override
    {
        test::WriteFile(path, "0123456789");
        fd = OpenAt(AT_FDCWD, path.c_str(), O_RDWR);
        ASSERT_TRUE(fd.valid());
        g_calls = 0;
    }
};

TEST_F(FileIoTest, WritesEveryByteThroughSignalsAndShortWrites)
{
    const test::ScopedCall write(&SystemCalls::pwrite, OneByteOrInterrupted);
    EXPECT_EQ(WriteAll(fd.get(), std::string_view("abcd"), 3), 0);
    EXPECT_EQ(g_calls, 8);
    EXPECT_EQ(test::ReadFile(path), "012abcd789");
}

TEST_F(FileIoTest, AWriteThatMovesNothingIsAFailureNotALoop)
{
    const test::ScopedCall write(&SystemCalls::pwrite, MovesNothing);
    EXPECT_EQ(WriteAll(fd.get(), std::string_view("abcd"), 0), kWroteNothing);
    EXPECT_EQ(IoCodeOf([&] { WriteBlockAt(fd.get(), "ab", 2, 0); }), io_code::kShortWrite);
    EXPECT_EQ(test::ReadFile(path), "0123456789");
}

TEST_F(FileIoTest, BlocksAreWholeOrTheirOwnError)
{
    char buffer[4] = {};
    {
        const test::ScopedCall read(&SystemCalls::pread, ReadInterruptedOnce);
        ReadBlockAt(fd.get(), buffer, 4, 6);
    }
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(IoCodeOf([&] { ReadBlockAt(fd.get(), buffer, 4, 8); }), io_code::kShortRead);  // 2 bytes left
    const Fd readOnly = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY);
    EXPECT_EQ(IoCodeOf([&] { WriteBlockAt(readOnly.get(), "x", 1, 0); }), IoCodeFromErrno(EBADF));
}

TEST_F(FileIoTest, OpenedFilesAreNotHandedToChildren)
{
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    errno = 0;
    EXPECT_FALSE(OpenAt(AT_FDCWD, (dir / "none").c_str(), O_RDONLY).valid());
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace pelmark
