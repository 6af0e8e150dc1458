/*
 * Exercises PosixHostFiles against real files in a fresh temporary folder, where SetUp writes a
 * 100-byte table of 'a' before each test. The tests cover attributes, existence checks, block
 * reads and writes at offsets, and the numeric codes that failed opens carry, read through
 * IoCodeOf. They also cover the lock that a read-write open holds against other processes, and the
 * rule that symbolic links are never followed. A few tests fork helpers, holding locks or running
 * as nobody, to see the files as another process would.
 */
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include "support/ChildProcess.h"
#include "support/HostFileSteps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmark {
namespace {

using test::ChildLock;
using test::CopyTo;
using test::IoCodeOf;
using test::LockKind;
using test::TempDir;

class HostFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    PosixHostFiles host;
    // Relies on dir being declared above it: members initialize in declaration order, so the
    // folder exists when its path is joined.
    std::string table = dir / "T.DBF";
    void SetUp() override { test::WriteFile(table, std::string(100, 'a')); }
};

TEST_F(HostFilesTest, AttributesTellReadOnlyHiddenAndFolders)
{
    EXPECT_EQ(host.attributes(FileRef::path(table))->bits & attr::kReadOnly, 0u);
    EXPECT_TRUE(host.attributes(FileRef::path(table))->regularFile);

    // Mode 0444 leaves no write bit for anyone, which is what attributes() must report as
    // kReadOnly.
    test::Must(::chmod(table.c_str(), 0444), "chmod");  // read-only even for root
    EXPECT_NE(host.attributes(FileRef::path(table))->bits & attr::kReadOnly, 0u);

    // A leading dot in the name is what marks this file hidden.
    test::WriteFile(dir / ".hidden.dbf", "x");
    EXPECT_NE(host.attributes(FileRef::path(dir / ".hidden.dbf"))->bits & attr::kHidden, 0u);
    EXPECT_NE(host.attributes(FileRef::path(dir.path()))->bits & attr::kDirectory, 0u);
    EXPECT_FALSE(host.attributes(FileRef::path(dir / "missing")).has_value());

    // The FIFO exists, yet attributes() must say it is not a regular file.
    ASSERT_EQ(::mkfifo((dir / "P.DBF").c_str(), 0644), 0);
    EXPECT_FALSE(host.attributes(FileRef::path(dir / "P.DBF"))->regularFile);
}

TEST_F(HostFilesTest, ExistenceOfFilesAndFolders)
{
    EXPECT_TRUE(host.fileExists(FileRef::path(table)));
    // A folder is not a file, so fileExists is false even though the name exists.
    EXPECT_FALSE(host.fileExists(FileRef::path(dir.path())));
    EXPECT_FALSE(host.fileExists(FileRef::path(dir / "none")));
    // The link's target is missing, yet fileExists is true, so the name itself is checked and not
    // what it points to.
    test::Must(::symlink("nowhere", (dir / "dangling").c_str()), "symlink");
    EXPECT_TRUE(host.fileExists(FileRef::path(dir / "dangling")));
    EXPECT_TRUE(host.folderExists(dir.path()));
    EXPECT_FALSE(host.folderExists(table));
    // An empty path names no folder.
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
    // Offset 98 leaves only 2 of the 3 requested bytes in the 100-byte file, so the short read
    // throws with code 100 instead of returning part of the data.
    EXPECT_EQ(IoCodeOf([&] { file->readBlock(98, buffer, 3); }), 100);
    file->sync();
    file->close();
    // Bytes 9 to 13 read 'a', then XYZ, then 'a', which proves the write landed exactly at offset
    // 10 and reached the file.
    EXPECT_EQ(test::ReadFile(table).substr(9, 5), "aXYZa");
}

TEST_F(HostFilesTest, OpenFailuresCarryTheirCodes)
{
    EXPECT_EQ(IoCodeOf([&] { host.openFile(FileRef::path(dir / "none"), OpenMode::ReadOnly); }), 2);
    // Treating a regular file as a folder gives code 3, not the 2 of a missing name.
    EXPECT_EQ(IoCodeOf([&] { host.openFile(FileRef::path(table + "/x"), OpenMode::ReadOnly); }), 3);
    // A FIFO is never opened as a table, and opening it does not hang.
    ASSERT_EQ(::mkfifo((dir / "P.DBF").c_str(), 0644), 0);
    EXPECT_EQ(IoCodeOf([&] { host.openFile(FileRef::path(dir / "P.DBF"), OpenMode::ReadWrite); }), 5);
}

TEST_F(HostFilesTest, DeniedForAnUnprivilegedUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to be another user than the file's owner";
    test::Must(::chmod(dir.path().c_str(), 0755), "chmod");
    test::Must(::chmod(table.c_str(), 0644), "chmod");  // root's file: others may read, not write
    // The lambda runs in a child as an unprivileged user, and status 0 means every check inside it
    // held.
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
            // All three checks must hold: the open fails with code 5, no read-only mark is
            // reported, and mayWrite is false.
            return code == 5 && !marked && !h.mayWrite(FileRef::path(path)) ? 0 : 1;
        },
        table);
    EXPECT_EQ(status, 0);
}

// Runs each test once per LockKind, each lock held by a child process.
class LockedTable : public HostFilesTest, public ::testing::WithParamInterface<LockKind> {};

TEST_P(LockedTable, InUseForWritingButReadable)
{
    ChildLock lock(table, GetParam());
    // Any of the four locks held elsewhere makes a read-write open fail with 32, while a read-only
    // open still succeeds (code 0).
    EXPECT_EQ(IoCodeOf([&] { host.openFile(FileRef::path(table), OpenMode::ReadWrite); }), 32);
    EXPECT_EQ(IoCodeOf([&] { host.openFile(FileRef::path(table), OpenMode::ReadOnly); }), 0);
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
    // Our read-write open holds a lock that even a shared, nonblocking flock from another
    // descriptor cannot get.
    EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    // The zeroed probe covers the whole file, and F_OFD_GETLK rewrites l_type with the conflicting
    // lock, expected to be a write lock.
    EXPECT_EQ(::fcntl(other, F_OFD_GETLK, &probe), 0);
    EXPECT_EQ(probe.l_type, F_WRLCK);
    file->close();
    // Closing the file releases the lock, so the same flock now succeeds.
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ::close(other);
}

// The copy is of the file that was opened, whatever its name names by now.
TEST_F(HostFilesTest, CopyIsOfTheOpenFileNotOfItsName)
{
    auto file = host.openFile(FileRef::path(table), OpenMode::ReadWrite);
    test::WriteFile(dir / "swap", "someone else's bytes");
    // The rename puts a different file under the table's name while the original stays open.
    ASSERT_EQ(::rename((dir / "swap").c_str(), table.c_str()), 0);
    // stillNames compares the identity of what the name names now with the open file's identity.
    EXPECT_FALSE(host.stillNames(FileRef::path(table), file->identity()));
    CopyTo(*file, FileRef::path(dir / "T.$$$"));
    // CopyTo reads through the open file, so the copy holds the original 100 'a' bytes, not the
    // swapped-in text.
    EXPECT_EQ(test::ReadFile(dir / "T.$$$"), std::string(100, 'a'));
}

TEST_F(HostFilesTest, LinksAreNeverFollowed)
{
    ASSERT_EQ(::symlink(table.c_str(), (dir / "L.DBF").c_str()), 0);
    const FileRef link = FileRef::path(dir / "L.DBF");
    // The link is judged as itself, so it is not a regular file even though its target is.
    EXPECT_FALSE(host.attributes(link)->regularFile);
    // Both open modes refuse the link with code 3.
    EXPECT_EQ(IoCodeOf([&] { host.openFile(link, OpenMode::ReadOnly); }), 3);
    EXPECT_EQ(IoCodeOf([&] { host.openFile(link, OpenMode::ReadWrite); }), 3);
    auto file = host.openFile(FileRef::path(table), OpenMode::ReadOnly);
    EXPECT_FALSE(host.stillNames(link, file->identity()));
    EXPECT_TRUE(host.stillNames(FileRef::path(table), file->identity()));
}

TEST_F(HostFilesTest, DeleteReportsErrno)
{
    // 0 on success, then the errno of the failed unlink on the second call.
    EXPECT_EQ(host.deleteFile(FileRef::path(table)), 0);
    EXPECT_EQ(host.deleteFile(FileRef::path(table)), ENOENT);
}

TEST_F(HostFilesTest, FilesRelativeToAnOpenFolder)
{
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    // The name is resolved relative to the open folder descriptor.
    const FileRef ref{dirFd, "T.DBF"};
    EXPECT_TRUE(host.fileExists(ref));
    // sibling keeps the folder and replaces only the name.
    EXPECT_EQ(ref.sibling("T.$$$").name, "T.$$$");
    CopyTo(*host.openFile(ref, OpenMode::ReadOnly), ref.sibling("T.$$$"));
    EXPECT_TRUE(test::PathExists(dir / "T.$$$"));
    ::close(dirFd);
    // For a path, sibling swaps only the last component; with no folder part, the new name stands
    // alone.
    EXPECT_EQ(FileRef::path("/a/b/T.DBF").sibling("T.$$$").name, "/a/b/T.$$$");
    EXPECT_EQ(FileRef::path("T.DBF").sibling("T.$$$").name, "T.$$$");
}

}  // namespace
}  // namespace pelmark
