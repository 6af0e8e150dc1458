/*
 * Tests how the mount table becomes drive letters. Raw mountinfo text is parsed into lines, and
 * each mount is classed as a system mount or a quiet mount. A list of mount entries then becomes a
 * DriveMap that gives each letter a root and a drive type. The map also turns a drive caption into
 * a path. The last test reads the host's real mount table through ProcMountSource.
 */
#include "platform/Drives.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(Drives, MountInfoLinesAreParsedAndUnescaped)
{
    // The second line's mount point holds the kernel's octal escape \040 for a space, and its
    // optional "shared:5" field comes before the "-" separator. The third line has too few fields
    // and must be dropped, not parsed.
    const std::string text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 8:17 / /media/user/USB\\040STICK rw shared:5 - vfat /dev/sdb1 rw\n"
        "garbage line\n";
    const auto lines = ParseMountInfo(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].mountPoint, "/");
    // Major and minor come from the "254:0" device field, so the second line gives 8 and 17.
    EXPECT_EQ(lines[0].major, 254u);
    EXPECT_EQ(lines[0].mountId, 27u);
    EXPECT_EQ(lines[1].mountId, 40u);
    EXPECT_EQ(lines[1].mountPoint, "/media/user/USB STICK");
    EXPECT_EQ(lines[1].fsType, "vfat");
    EXPECT_EQ(lines[1].minor, 17u);
}

// What a walk that crosses mounts never enters.
TEST(Drives, TheSystemsOwnMountsAreKnown)
{
    // An autofs point counts as a system mount here, but the next test keeps it named. A tmpfs is
    // a system mount under /dev/shm and /run, but not under /srv. A name that only begins like
    // /run or /dev, such as /srv/running or /devices, is not one.
    const std::vector<std::pair<MountInfoLine, bool>> cases = {
        {{1, "/proc", "proc"}, true},
        {{2, "/sys/fs/cgroup", "cgroup2"}, true},
        {{3, "/dev/shm", "tmpfs"}, true},
        {{4, "/run/user/1000", "tmpfs"}, true},
        {{5, "/run", "tmpfs"}, true},
        {{6, "/srv/auto", "autofs"}, true},
        {{7, "/srv/base/share", "nfs4"}, false},
        {{8, "/srv/base/scratch", "tmpfs"}, false},
        {{9, "/srv/running", "ext4"}, false},
        {{10, "/devices", "xfs"}, false},
    };
    for (const auto& [mount, system] : cases)
        EXPECT_EQ(IsSystemMount(mount), system) << mount.mountPoint;
}

// What a walk passes over without naming it: pseudo file systems and the
// system's RAM file systems; automount points, real file systems and any
// tmpfs of the user's stay named.
TEST(Drives, OnlyMountsNobodyKeepsTablesOnArePassedOverQuietly)
{
    // The two lists differ on autofs: a system mount, but not passed over quietly.
    const std::vector<std::pair<MountInfoLine, bool>> cases = {
        {{1, "/proc", "proc"}, true},
        {{2, "/sys/fs/cgroup", "cgroup2"}, true},
        {{3, "/dev", "devtmpfs"}, true},
        {{4, "/dev/shm", "tmpfs"}, true},
        {{5, "/run/user/1000", "tmpfs"}, true},
        {{6, "/proc/sys/fs/binfmt_misc", "binfmt_misc"}, true},
        {{7, "/srv/auto", "autofs"}, false},
        {{8, "/srv/base/share", "nfs4"}, false},
        {{9, "/srv/base/scratch", "tmpfs"}, false},
        {{10, "/run/media/user/STICK", "vfat"}, false},
        {{11, "/home", "btrfs"}, false},
        {{12, "/mnt/win", "cifs"}, false},
        {{13, "/mnt/sshfs", "fuse.sshfs"}, false},
    };
    for (const auto& [mount, quiet] : cases)
        EXPECT_EQ(IsQuietMount(mount), quiet) << mount.mountPoint;
}

TEST(Drives, LettersAndTypesFromTheMountTable)
{
    // The six proc, sysfs, cgroup and system tmpfs mounts get no letter. After "/" takes C, the
    // other seven are lettered in sorted mount-point order, from /home on D to /srv/share on J, so
    // K stays empty.
    const std::vector<MountEntry> mounts = {
        {"/", "overlay", false, false},
        {"/proc", "proc", false, false},
        {"/srv/share", "nfs4", false, false},
        {"/home", "ext4", true, false},
        {"/media/usb", "vfat", true, false},
        {"/mnt/stick", "exfat", true, true},
        {"/mnt/cd", "iso9660", true, false},
        {"/run/user/0", "tmpfs", false, false},
        {"/sys", "sysfs", false, false},
        {"/dev/shm", "tmpfs", false, false},
        {"/sys/fs/cgroup", "tmpfs", false, false},
        {"/sys/fs/cgroup/unified", "cgroup2", false, false},
        {"/run/media/user/CARD", "vfat", true, false},
        {"/scratch", "tmpfs", false, false},
    };
    const DriveMap map = DriveMap::fromMounts(mounts);
    // A and B are never handed out, even with mounts to spare.
    EXPECT_EQ(map.typeOf('A'), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(map.typeOf('B'), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(map.rootOf('C'), "/");
    EXPECT_EQ(map.typeOf('C'), DRIVE_FIXED);
    // Mount-point order, pseudo file systems left out.
    EXPECT_EQ(map.rootOf('D'), "/home/");
    EXPECT_EQ(map.typeOf('D'), DRIVE_FIXED);
    EXPECT_EQ(map.rootOf('E'), "/media/usb/");
    EXPECT_EQ(map.typeOf('E'), DRIVE_REMOVABLE);
    EXPECT_EQ(map.typeOf('F'), DRIVE_CDROM);
    EXPECT_EQ(map.typeOf('G'), DRIVE_REMOVABLE);
    EXPECT_EQ(map.rootOf('G'), "/mnt/stick/");
    // The system's own RAM file systems get no letter; one of the user's,
    // and media under /run/media, do.
    EXPECT_EQ(map.rootOf('H'), "/run/media/user/CARD/");
    EXPECT_EQ(map.typeOf('H'), DRIVE_REMOVABLE);
    EXPECT_EQ(map.rootOf('I'), "/scratch/");
    EXPECT_EQ(map.typeOf('I'), DRIVE_RAMDISK);
    EXPECT_EQ(map.typeOf('J'), DRIVE_REMOTE);
    EXPECT_EQ(map.rootOf('J'), "/srv/share/");
    EXPECT_EQ(map.typeOf('K'), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(map.rootOf('K'), "");
}

TEST(Drives, OnlyTwentyThreeLettersBeyondC)
{
    std::vector<MountEntry> mounts = {{"/", "ext4", true, false}};
    // Thirty mounts /m/a0 to /m/c9, whose sorted order matches their insertion order.
    for (int i = 0; i < 30; ++i)
        mounts.push_back({"/m/" + std::string(1, static_cast<char>('a' + i / 10)) + std::to_string(i % 10), "ext4",
                          true, false});
    const DriveMap map = DriveMap::fromMounts(mounts);
    EXPECT_EQ(map.rootOf('D'), "/m/a0/");
    // D to Z is 23 letters, so the 23rd mount (i = 22, 'a' + 2 and digit 2) is the last to get
    // one, and /m/c3 onward get none.
    EXPECT_EQ(map.rootOf('Z'), "/m/c2/");
}

TEST(Drives, CaptionsBecomeRootsOtherTextStays)
{
    const DriveMap map = DriveMap::fromMounts({{"/", "ext4", true, false}, {"/data", "xfs", true, false}});
    // The drive letter is matched in either case, and each root ends in a slash except "/".
    EXPECT_EQ(map.toPath("C:"), "/");
    EXPECT_EQ(map.toPath("d:"), "/data/");
    EXPECT_EQ(map.toPath("Q:"), "Q:");  // no such drive: a relative name
    // Text that is no drive caption, in any script, comes back unchanged.
    EXPECT_EQ(map.toPath("Все"), "Все");
    EXPECT_EQ(map.toPath("/tmp/x"), "/tmp/x");
}

TEST(Drives, TheRealMountTableHasARoot)
{
    // Needs a host whose mount table has a root mount.
    const DriveMap map = DriveMap::fromSource(ProcMountSource());
    EXPECT_EQ(map.rootOf('C'), "/");
    EXPECT_EQ(map.typeOf('C'), DRIVE_FIXED);
}

}  // namespace
}  // namespace pelmark
