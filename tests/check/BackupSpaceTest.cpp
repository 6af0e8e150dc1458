// A backup costs what its table costs: the holes of a sparse table stay
// holes in its backup, and where the file system shares blocks (btrfs, XFS
// made with reflink) the backup is a clone, made at once. On file systems
// of the test's own, loop-mounted in a mount namespace of its own (root;
// skipped with the reason elsewhere). How long a clone takes is printed,
// not tested: the space it did not take is the proof.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace pelmark::test {
namespace {

// A damaged table of `records` records of 1000 bytes, written whole
// (`sparse`: its records but the first ten a hole, as a crash leaves blocks
// that never reached the disk).
void WriteBigTable(const std::string& path, int64_t records, bool sparse)
{
    TableSpec header;
    header.recordLength = 1000;
    header.headerCount = static_cast<uint32_t>(sparse ? records + 5 : records + 2);
    header.records = sparse ? 10 : 0;
    header.endMarker = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = TableBytes(header);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    if (sparse) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(97 + records * 1000)), 0);
    } else {
        const std::string chunk(1000 * 1000, 'x');
        for (int64_t written = 0; written < records; written += 1000)
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
    ASSERT_EQ(::pwrite(fd, "\x1A", 1, static_cast<off_t>(97 + records * 1000)), 1);
    ::close(fd);
}

int64_t BlocksOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) : -1;
}

int64_t FreeBytes(const std::string& folder)
{
    struct statvfs st {};
    ::sync();
    return ::statvfs(folder.c_str(), &st) == 0 ? static_cast<int64_t>(st.f_bavail) * st.f_frsize : -1;
}

CheckOutput Repair(const std::string& folder, const std::string& reports)
{
    return RunCheck({{"--repair", "--yes", folder}, "", {{"PELMARK_REPORT_DIR", reports}}, std::nullopt, {}});
}

TEST(BackupSpace, ASparseTablesBackupTakesNoMoreBlocksThanTheTable)
{
    TempDir dir, reports;
    const std::string table = dir / "SPARSE.DBF";
    WriteBigTable(table, 100000, true);  // 100 MB, nearly all of it a hole
    const int64_t tableBlocks = BlocksOf(table);
    ASSERT_LT(tableBlocks, 1000) << "this file system keeps no holes";

    const CheckOutput r = Repair(dir.path(), reports.path());
    ASSERT_EQ(r.status, 1) << r.out;
    const std::string backup = dir / "SPARSE.$$$";
    EXPECT_LE(BlocksOf(backup), tableBlocks);
    EXPECT_EQ(ReadFile(backup).size(), static_cast<size_t>(97 + 100000 * 1000 + 1));
    EXPECT_EQ(CountIn(ReadFile(table)), 10u);
}

// A file system of `type` made with `options` on an image in `dir`, mounted
// at `dir`/mnt in this test's own mount namespace.
class LoopFileSystem {
public:
    LoopFileSystem(const TempDir& dir, const std::string& type, const std::string& mkfs)
    {
        if (::geteuid() != 0) {
            skip_ = "loop mounts take root";
            return;
        }
        const std::string image = dir / (type + ".img");
        point_ = dir.makeDir("mnt");
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            skip_ = std::string("no mount namespace of our own: ") + std::strerror(errno);
            return;
        }
        const std::string make = "truncate -s 2G '" + image + "' && " + mkfs + " '" + image + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            skip_ = "cannot make " + type + " (" + mkfs + ")";
            return;
        }
        if (std::system(("mount -o loop '" + image + "' '" + point_ + "' 2>/dev/null").c_str()) != 0) {
            skip_ = "cannot loop-mount " + type + " here";
            return;
        }
        mounted_ = true;
    }
    ~LoopFileSystem()
    {
        if (mounted_)
            ::umount2(point_.c_str(), MNT_DETACH);
    }
    const std::string& skipReason() const { return skip_; }
    const std::string& point() const { return point_; }

private:
    std::string point_, skip_;
    bool mounted_ = false;
};

struct SharingCase {
    const char* type;
    const char* mkfs;
};

class SharedBlocks : public ::testing::TestWithParam<SharingCase> {};

TEST_P(SharedBlocks, ABackupIsACloneMadeAtOnce)
{
    TempDir dir, reports;
    LoopFileSystem fs(dir, GetParam().type, GetParam().mkfs);
    if (!fs.skipReason().empty())
        GTEST_SKIP() << fs.skipReason();
    const std::string table = fs.point() + "/BIG.DBF";
    WriteBigTable(table, 1000000, false);  // 1 GB of records
    const int64_t before = FreeBytes(fs.point());

    const auto start = std::chrono::steady_clock::now();
    const CheckOutput r = Repair(fs.point(), reports.path());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.status, 1) << r.out;
    EXPECT_LT(before - FreeBytes(fs.point()), 16 << 20) << "the backup took its own blocks";
    std::printf("%s: the backup of 1 GB in %.3f s\n", GetParam().type,
                std::chrono::duration<double>(took).count());
    EXPECT_EQ(::access((fs.point() + "/BIG.$$$").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(BackupSpace, SharedBlocks,
                         ::testing::Values(SharingCase{"btrfs", "mkfs.btrfs -q"},
                                           SharingCase{"xfs", "mkfs.xfs -q -m reflink=1"}),
                         [](const ::testing::TestParamInfo<SharingCase>& info) { return info.param.type; });

}  // namespace
}  // namespace pelmark::test
