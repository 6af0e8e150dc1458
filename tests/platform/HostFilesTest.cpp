#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

namespace pelmark {
namespace {

using test::ChildLock;
using test::LockKind;
using test::TempDir;

// A table's copy put in place of `target`, as a backup or a restore does.
void CopyTo(DataFile& file, const FileRef& target)
{
    AtomicFile copy(target);
    file.copyInto(copy);
    copy.commit();
}

int CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& e) {
        return e.errorCode();
    }
    return 0;
}

class HostFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    PosixHostFiles host;
    std::string table = dir / "T.DBF";
    void SetUp() override { test::WriteFile(table, std::string(100, 'a')); }
};

TEST_F(HostFilesTest, AttributesTellReadOnlyHiddenAndFolders)
{
    EXPECT_EQ(host.attributes(FileRef::path(table))->bits & attr::kReadOnly, 0u);
    EXPECT_TRUE(host.attributes(FileRef::path(table))->regularFile);

    test::Must(::chmod(table.c_str(), 0444), "chmod");  // read-only even for root
    EXPECT_NE(host.attributes(FileRef::path(table))->bits & attr::kReadOnly, 0u);

    test::WriteFile(dir / ".hidden.dbf", "x");
    EXPECT_NE(host.attributes(FileRef::path(dir / ".hidden.dbf"))->bits & attr::kHidden, 0u);
    EXPECT_NE(host.attributes(FileRef::path(dir.path()))->bits & attr::kDirectory, 0u);
    EXPECT_FALSE(host.attributes(FileRef::path(dir / "missing")).has_value());

    ASSERT_EQ(::mkfifo((dir / "P.DBF").c_str(), 0644), 0);
    EXPECT_FALSE(host.attributes(FileRef::path(dir / "P.DBF"))->regularFile);
}

TEST_F(HostFilesTest, ExistenceOfFilesAndFolders)
{
    EXPECT_TRUE(host.fileExists(FileRef::path(table)));
    EXPECT_FALSE(host.fileExists(FileRef::path(dir.path())));
    EXPECT_FALSE(host.fileExists(FileRef::path(dir / "none")));
    test::Must(::symlink("nowhere", (dir / "dangling").c_str()), "symlink");
    EXPECT_TRUE(host.fileExists(FileRef::path(dir / "dangling")));
    EXPECT_TRUE(host.folderExists(dir.path()));
    EXPECT_FALSE(host.folderExists(table));
    EXPECT_FALSE(host.folderExists(""));
}

TEST_F(HostFilesTest, BlockReadsAndWritesAtOffsets)
{
    auto file = host.openFile(FileRef::path(table), OpenMode::ReadWrite);
    EXPECT_EQ(file->size(), 100);
    file->writeBlock(10, "XYZ", 3);
    char buffer[3];
    file->readBlock(10, buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "XYZ");
    EXPECT_EQ(CodeOf([&] { file->readBlock(98, buffer, 3); }), 100);
    file->sync();
    file->close();
    EXPECT_EQ(test::ReadFile(table).substr(9, 5), "aXYZa");
}

TEST_F(HostFilesTest, OpenFailuresCarryTheirCodes)
{
    EXPECT_EQ(CodeOf([&] { host.openFile(FileRef::path(dir / "none"), OpenMode::ReadOnly); }), 2);
    EXPECT_EQ(CodeOf([&] { host.openFile(FileRef::path(table + "/x"), OpenMode::ReadOnly); }), 3);
    // A FIFO is never opened as a table, and opening it does not hang.
    ASSERT_EQ(::mkfifo((dir / "P.DBF").c_str(), 0644), 0);
    EXPECT_EQ(CodeOf([&] { host.openFile(FileRef::path(dir / "P.DBF"), OpenMode::ReadWrite); }), 5);
}

TEST_F(HostFilesTest, DeniedForAnUnprivilegedUser)
{
    test::Must(::chmod(dir.path().c_str(), 0755), "chmod");
    test::Must(::chmod(table.c_str(), 0644), "chmod");  // root's file: others may read, not write
    const int status = test::RunAsNobody(
        [](const std::string& path) {
            PosixHostFiles h;
            int code = 0;
            try {
                h.openFile(FileRef::path(path), OpenMode::ReadWrite);
            } catch (const EInOutError& e) {
                code = e.errorCode();
            }
            // Not the user's own read-only mark (the file has write bits),
            // but not this user's to write either.
            const bool marked = (h.attributes(FileRef::path(path))->bits & attr::kReadOnly) != 0;
            return code == 5 && !marked && !h.mayWrite(FileRef::path(path)) ? 0 : 1;
        },
        table);
    EXPECT_EQ(status, 0);
}

class LockedTable : public HostFilesTest, public ::testing::WithParamInterface<LockKind> {};

TEST_P(LockedTable, InUseForWritingButReadable)
{
    ChildLock lock(table, GetParam());
    EXPECT_EQ(CodeOf([&] { host.openFile(FileRef::path(table), OpenMode::ReadWrite); }), 32);
    EXPECT_EQ(CodeOf([&] { host.openFile(FileRef::path(table), OpenMode::ReadOnly); }), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfLock, LockedTable,
                         ::testing::Values(LockKind::FlockShared, LockKind::FlockExclusive,
                                           LockKind::FcntlHighRecord, LockKind::FcntlWholeFile));

TEST_F(HostFilesTest, OwnLockKeepsOthersOutUntilClosed)
{
    auto file = host.openFile(FileRef::path(table), OpenMode::ReadWrite);
    // Closing another descriptor of the same file must not drop our lock.
    ::close(::open(table.c_str(), O_RDONLY));
    const int other = ::open(table.c_str(), O_RDWR);
    EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(other, F_OFD_GETLK, &probe), 0);
    EXPECT_EQ(probe.l_type, F_WRLCK);
    file->close();
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ::close(other);
}

TEST_F(HostFilesTest, CopyKeepsBytesModeAndTime)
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

// The copy is of the file that was opened, whatever its name names by now.
TEST_F(HostFilesTest, CopyIsOfTheOpenFileNotOfItsName)
{
    auto file = host.openFile(FileRef::path(table), OpenMode::ReadWrite);
    test::WriteFile(dir / "swap", "someone else's bytes");
    ASSERT_EQ(::rename((dir / "swap").c_str(), table.c_str()), 0);
    EXPECT_FALSE(host.stillNames(FileRef::path(table), file->identity()));
    CopyTo(*file, FileRef::path(dir / "T.$$$"));
    EXPECT_EQ(test::ReadFile(dir / "T.$$$"), std::string(100, 'a'));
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

TEST_F(HostFilesTest, CopyKeepsOwnerAndExtendedAttributes)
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
TEST_F(HostFilesTest, ACopyByAnotherUserKeepsWhatItMayAndDropsSetIdBits)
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

TEST_F(HostFilesTest, LinksAreNeverFollowed)
{
    ASSERT_EQ(::symlink(table.c_str(), (dir / "L.DBF").c_str()), 0);
    const FileRef link = FileRef::path(dir / "L.DBF");
    EXPECT_FALSE(host.attributes(link)->regularFile);
    EXPECT_EQ(CodeOf([&] { host.openFile(link, OpenMode::ReadOnly); }), 3);
    EXPECT_EQ(CodeOf([&] { host.openFile(link, OpenMode::ReadWrite); }), 3);
    auto file = host.openFile(FileRef::path(table), OpenMode::ReadOnly);
    EXPECT_FALSE(host.stillNames(link, file->identity()));
    EXPECT_TRUE(host.stillNames(FileRef::path(table), file->identity()));
}

TEST_F(HostFilesTest, DeleteReportsErrno)
{
    EXPECT_EQ(host.deleteFile(FileRef::path(table)), 0);
    EXPECT_EQ(host.deleteFile(FileRef::path(table)), ENOENT);
}

TEST_F(HostFilesTest, FilesRelativeToAnOpenFolder)
{
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const FileRef ref{dirFd, "T.DBF"};
    EXPECT_TRUE(host.fileExists(ref));
    EXPECT_EQ(ref.sibling("T.$$$").name, "T.$$$");
    CopyTo(*host.openFile(ref, OpenMode::ReadOnly), ref.sibling("T.$$$"));
    EXPECT_TRUE(test::PathExists(dir / "T.$$$"));
    ::close(dirFd);
    EXPECT_EQ(FileRef::path("/a/b/T.DBF").sibling("T.$$$").name, "/a/b/T.$$$");
    EXPECT_EQ(FileRef::path("T.DBF").sibling("T.$$$").name, "T.$$$");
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
TEST_F(HostFilesTest, CopyWithoutTheKernelsHelp)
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
    EXPECT_EQ(CodeOf([&] {
                  CopyTo(*host.openFile(FileRef::path(table), OpenMode::ReadOnly), FileRef::path(dir / "U.$$$"));
              }),
              1117);
    EXPECT_FALSE(test::PathExists(dir / "U.$$$"));
}

// A table that grows while it is copied is copied as it is at the end, the
// kernel's part and the plain loop's part together.
TEST_F(HostFilesTest, ATableThatGrowsDuringTheCopyIsCopiedWhole)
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
