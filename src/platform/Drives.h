#pragma once
// Drive letters are the program's own names for mounted file systems:
// "C:" is "/", the other real file systems get D: to Z: in mount-point order.

#include "platform/FileSystemIdentity.h"

#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

enum DriveType : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    bool blockDevice = false;  // backed by a block device
    bool removable = false;    // that device's disk says it is removable
};

// Where the mount table comes from; tests give their own.
class MountSource {
public:
    virtual ~MountSource() = default;
    virtual std::vector<MountEntry> readMounts() const = 0;
};

// /proc/self/mountinfo, with /sys/dev/block telling removable disks.
class ProcMountSource : public MountSource {
public:
    std::vector<MountEntry> readMounts() const override;
};

// Parses mountinfo text (mount point escapes like \040 undone). The device
// checks are left to the caller.
struct MountInfoLine {
    uint64_t mountId = 0;
    std::string mountPoint;
    std::string fsType;
    unsigned major = 0;
    unsigned minor = 0;
};
std::vector<MountInfoLine> ParseMountInfo(const std::string& text);

bool IsPseudoFileSystem(const std::string& fsType);

// The line of this process's mount table for a mount (by its ID where the
// kernel gives one, else by its device); empty when the table does not say.
std::optional<MountInfoLine> MountOf(const FileSystemIdentity& mount);
// Its type ("nfs4", "tmpfs", ...); empty when the table does not say.
std::string FileSystemTypeOf(const FileSystemIdentity& mount);
// The system's own file systems, which a walk never enters: the kernel's
// views (/proc, /sys), devices (/dev), run-time state (/run) and automount
// points, whose entering would mount what nobody asked for.
bool IsSystemMount(const MountInfoLine& mount);
// A RAM file system of the system's own, under /dev, /proc, /sys or /run.
bool IsSystemRamFileSystem(const MountEntry& mount);
// A mount a walk passes over without a word: a pseudo file system (but
// autofs, where shares appear) or the system's own RAM file system. Nobody
// keeps tables there; naming them would bury the mounts that matter.
bool IsQuietMount(const MountInfoLine& mount);

struct Drive {
    std::string mountPoint;  // empty: no file system has this letter
    int type = DRIVE_NO_ROOT_DIR;
};

class DriveMap {
public:
    DriveMap() = default;
    static DriveMap fromMounts(const std::vector<MountEntry>& mounts);
    static DriveMap fromSource(const MountSource& source) { return fromMounts(source.readMounts()); }

    // 'A' to 'Z'.
    const Drive& drive(char letter) const;
    int typeOf(char letter) const { return drive(letter).type; }
    // The mount point with a trailing "/"; empty for an unmapped letter.
    std::string rootOf(char letter) const;

    // "C:" (any case) becomes its root; any other text is a path as it stands.
    std::string toPath(const std::string& text) const;

    // A drive's name, such as "C:", for a letter.
    static std::string nameOf(char letter) { return std::string(1, letter) + ":"; }

private:
    std::array<Drive, 26> drives_{};
};

}  // namespace pelmark
