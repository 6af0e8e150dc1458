#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/HostFileSteps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

// A backup is a copy of the open table that its owner's programs take for
// the table itself: bytes, mode, times, owner, extended attributes, made by
// the kernel where it can and by a plain loop where it cannot.

namespace pelmark {
namespace {

using test::CopyTo;
using test::IoCodeOf;
using test::TempDir;

class FileCopyTest : public ::testing::Test {
protected:
    TempDir dir;
    PosixHostFiles host;
    std::string table = dir / "T.DBF";
    void SetUp() override { test::WriteFile(table, std::string(100, 'a')); }
};

TEST_F(FileCopyTest, CopyKeepsBytesModeAndTime)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    test::WriteFile(table, bytes);
    ASSERT_EQ(::chmod(table.c_str(), 0640), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0);

    auto file = host.openFile(FileRef::path(table), OpenMode::ReadOnly);
    CopyTo(*file, FileRef::path(dir / "T.$$$"));
    EXPECT_EQ(test::ReadFile(dir / "T.$$$"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "T.$$$").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
}

// A POSIX ACL as the kernel stores it: version 2, then (tag, perm, id).
std::string AclValue(uint32_t namedUser)
{
    std::string v;
    auto u16 = [&](uint16_t x) { v.push_back(static_cast<char>(x)); v.push_back(static_cast<char>(x >> 8)); };
    auto u32 = [&](uint32_t x) { u16(static_cast<uint16_t>(x)); u16(static_cast<uint16_t>(x >> 16)); };
    u32(2);
    const uint32_t none = 0xFFFFFFFF;
    u16(0x01), u16(6), u32(none);       // owner rw
    u16(0x02), u16(6), u32(namedUser);  // one more user rw
    u16(0x04), u16(4), u32(none);       // group r
    u16(0x10), u16(6), u32(none);       // mask rw
    u16(0x20), u16(0), u32(none);       // others nothing
    return v;
}

TEST_F(FileCopyTest, CopyKeepsOwnerAndExtendedAttributes)
{
    const std::string acl = AclValue(4321);
    if (::setxattr(table.c_str(), "user.pelmark", "blue", 4, 0) != 0 ||
        ::setxattr(table.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes or ACLs on " << dir.path();
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(table.c_str(), 1234, 5678), 0);
    }

    CopyTo(*host.openFile(FileRef::path(table), OpenMode::ReadOnly), FileRef::path(dir / "T.$$$"));
    const std::string copy = dir / "T.$$$";
    char value[256];
    const ssize_t n = ::getxattr(copy.c_str(), "user.pelmark", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<size_t>(n) : 0), "blue");
    const ssize_t m = ::getxattr(copy.c_str(), "system.posix_acl_access", value, sizeof value);
    EXPECT_EQ(std::string(value, m > 0 ? static_cast<size_t>(m) : 0), acl);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);  // the ACL's mask shows as the group bits
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
}

// A copy made by someone who cannot give it the table's owner (or group)
// must not carry the set-user-ID, set-group-ID or sticky bit for them, as cp
// -p drops them; what can be kept is kept. Attributes go on while the copy
// is still writable, so a read-only table's copy gets them too.
TEST_F(FileCopyTest, ACopyByAnotherUserKeepsWhatItMayAndDropsSetIdBits)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "copying as another user takes root";
    test::Must(::chmod(dir.path().c_str(), 0777), "chmod");
    test::Must(::chown(table.c_str(), 1234, 1234), "chown");
    test::Must(::chmod(table.c_str(), 07444), "chmod");  // read-only: no write bit at all
    const bool attributes = ::setxattr(table.c_str(), "user.pelmark", "blue", 4, 0) == 0;

    struct Case {
        const char* what;
        bool asNobody;
        bool memberOfTheGroup;
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    const Case cases[] = {
        {"root keeps everything", false, false, 07444, 1234, 1234},
        {"another user keeps nothing", true, false, 0444, 65534, 65534},
        {"a member of the group keeps the group", true, true, 02444, 65534, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = dir / "T.$$$";
        ::unlink(copy.c_str());
        const pid_t pid = ::fork();
        if (pid == 0) {
            const gid_t member[] = {1234};
            if (c.asNobody && (::setgroups(c.memberOfTheGroup ? 1 : 0, member) != 0 || ::setgid(65534) != 0 ||
                               ::setuid(65534) != 0))
                ::_exit(99);
            try {
                PosixHostFiles h;
                CopyTo(*h.openFile(FileRef::path(table), OpenMode::ReadOnly), FileRef::path(copy));
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        const int status = test::WaitForChild(pid);
        ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        if (attributes) {
            char value[16];
            EXPECT_EQ(::getxattr(copy.c_str(), "user.pelmark", value, sizeof value), 4);
        }
    }
}

int g_copyError = 0;  // what copy_file_range answers in the cases below
std::string g_growing;  // a table that grows while it is copied

ssize_t KernelCannotCopy(int, off_t*, int, off_t*, size_t, unsigned)
{
    errno = g_copyError;
    return -1;
}

// Adds a record to the table at the first step of the copy, as a live
// program might, then lets the step go on.
ssize_t GrowThenCopy(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags)
{
    if (!g_growing.empty()) {
        const int fd = ::open(g_growing.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(::write(fd, "appended record", 15), 15);
        ::close(fd);
        g_growing.clear();
    }
    return RealSystemCalls().copyFileRange(in, inOffset, out, outOffset, count, flags);
}

std::string SomeBytes(size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(i * 13 + i / 256));
    return bytes;
}

// Where the kernel cannot copy (another file system, an old kernel, a file
// system that does not take it) the plain loop copies every byte.
TEST_F(FileCopyTest, CopyWithoutTheKernelsHelp)
{
    const std::string bytes = SomeBytes(300000);
    test::WriteFile(table, bytes);
    const test::ScopedCall copy(&SystemCalls::copyFileRange, KernelCannotCopy);
    for (const int err : {EXDEV, ENOSYS, EINVAL, EOPNOTSUPP}) {
        SCOPED_TRACE(err);
        g_copyError = err;
        CopyTo(*host.openFile(FileRef::path(table), OpenMode::ReadOnly), FileRef::path(dir / "T.$$$"));
        EXPECT_EQ(test::ReadFile(dir / "T.$$$"), bytes);
    }
    g_copyError = EIO;  // any other failure is the copy's own
    EXPECT_EQ(IoCodeOf([&] {
                  CopyTo(*host.openFile(FileRef::path(table), OpenMode::ReadOnly), FileRef::path(dir / "U.$$$"));
              }),
              1117);
    EXPECT_FALSE(test::PathExists(dir / "U.$$$"));
}

// A table that grows while it is copied is copied as it is at the end, the
// kernel's part and the plain loop's part together.
TEST_F(FileCopyTest, ATableThatGrowsDuringTheCopyIsCopiedWhole)
{
    test::WriteFile(table, SomeBytes(100000));
    g_growing = table;
    {
        const test::ScopedCall copy(&SystemCalls::copyFileRange, GrowThenCopy);
        CopyTo(*host.openFile(FileRef::path(table), OpenMode::ReadOnly), FileRef::path(dir / "T.$$$"));
    }
    EXPECT_TRUE(g_growing.empty());
    EXPECT_EQ(test::ReadFile(dir / "T.$$$"), SomeBytes(100000) + "appended record");
}

}  // namespace
}  // namespace pelmark
