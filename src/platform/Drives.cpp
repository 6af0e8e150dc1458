/*
 * Turns the kernel's mount table into drive letters and per-mount tests. ParseMountInfo splits
 * /proc/self/mountinfo text into lines. ProcMountSource adds, from /sys/dev/block, whether each
 * mount sits on a block device and whether its disk is removable. DriveMap::fromMounts drops
 * pseudo and system RAM file systems, keeps the topmost mount per point, fixes C: to "/" and gives
 * D: onward to the rest. MountOf rereads the table on every call.
 */
#include "platform/Drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace pelmark {

namespace {

std::string Unescape(const std::string& field)
{
    // mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash, all octal digits: "a\040b" gives
        // "a b", and i skips the digits. Any other backslash is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// A file that cannot be opened gives empty text, which callers take as no answer.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DiskIsRemovable(unsigned major, unsigned minor)
{
    // For device 8:1 this reads /sys/dev/block/8:1/removable, then its parent's. The first
    // non-empty answer decides, and only a leading '1' counts. Neither readable means not
    // removable.
    const std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // A partition's own folder has no "removable"; its disk is one level up.
    for (const char* candidate : {"/removable", "/../removable"}) {
        const std::string value = ReadSmallFile(dev + candidate);
        if (!value.empty())
            return value[0] == '1';
    }
    return false;
}

bool IsBlockDevice(unsigned major, unsigned minor)
{
    if (major == 0)
        return false;  // anonymous devices of memory and pseudo file systems
    struct stat st {};
    // Only the entry's existence is checked: a device number listed under /sys/dev/block is taken
    // as a block device.
    return ::stat(("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor)).c_str(), &st) == 0;
}

bool IsUnder(const std::string& path, const std::string& folder)
{
    // A strict descendant on a slash boundary: "/media/usb" is under "/media", but "/media" itself
    // and "/mediax" are not.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

int TypeOfMount(const MountEntry& m)
{
    static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph",
                                           "glusterfs", "davfs", "fuse.sshfs", "fuse.glusterfs"};
    static const char* const kCdrom[] = {"iso9660", "udf"};
    static const char* const kRam[] = {"tmpfs", "ramfs"};
    auto in = [&](const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* t) { return m.fsType == t; });
    };
    // Order decides. The root is fixed whatever its type, and the type lists come before the block
    // checks, so a tmpfs or NFS mount is never removable. For example, ext4 at /media/stick is
    // removable even when its disk says otherwise, at /srv it is fixed, and a non-block type in no
    // list is unknown.
    if (m.mountPoint == "/")
        return DRIVE_FIXED;
    if (in(kNetwork))
        return DRIVE_REMOTE;
    if (in(kCdrom))
        return DRIVE_CDROM;
    if (in(kRam))
        return DRIVE_RAMDISK;
    if (m.blockDevice && (m.removable || IsUnder(m.mountPoint, "/media") || IsUnder(m.mountPoint, "/run/media")))
        return DRIVE_REMOVABLE;
    if (m.blockDevice)
        return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

}  // namespace

std::vector<MountInfoLine> ParseMountInfo(const std::string& text)
{
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<MountInfoLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devNumbers, root, mountPoint, options, field;
        if (!(fields >> id >> parent >> devNumbers >> root >> mountPoint >> options))
            continue;
        // Optional fields run up to a lone "-". A line with no "-", or nothing after it, is
        // skipped, so every entry has a type.
        while (fields >> field && field != "-") {
        }
        std::string fsType;
        if (field != "-" || !(fields >> fsType))
            continue;
        MountInfoLine entry;
        entry.mountId = std::strtoull(id.c_str(), nullptr, 10);
        entry.mountPoint = Unescape(mountPoint);
        entry.fsType = fsType;
        const auto colon = devNumbers.find(':');
        if (colon != std::string::npos) {
            entry.major = static_cast<unsigned>(std::stoul(devNumbers.substr(0, colon)));
            entry.minor = static_cast<unsigned>(std::stoul(devNumbers.substr(colon + 1)));
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

std::optional<MountInfoLine> MountOf(const FileSystemIdentity& mount)
{
    for (MountInfoLine& line : ParseMountInfo(ReadSmallFile("/proc/self/mountinfo"))) {
        // A nonzero mount ID is matched alone. Without one, the device number is compared, which
        // bind mounts of one file system share, and the first such line wins.
        const bool same = mount.mountId != 0 ? line.mountId == mount.mountId
                                             : makedev(line.major, line.minor) == mount.device;
        if (same)
            return std::move(line);
    }
    return std::nullopt;
}

std::string FileSystemTypeOf(const FileSystemIdentity& mount)
{
    const std::optional<MountInfoLine> line = MountOf(mount);
    return line ? line->fsType : std::string();
}

bool IsSystemMount(const MountInfoLine& mount)
{
    static const char* const kSystemTypes[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "bpf", "mqueue", "hugetlbfs", "pstore", "configfs", "fusectl", "binfmt_misc", "autofs", "nsfs",
        "efivarfs", "rpc_pipefs", "selinuxfs", "nfsd"};
    // autofs is among these, so a walk never enters an automount point, though IsQuietMount still
    // lets it be named.
    if (std::any_of(std::begin(kSystemTypes), std::end(kSystemTypes),
                    [&](const char* t) { return mount.fsType == t; }))
        return true;
    for (const char* top : {"/proc", "/sys", "/dev", "/run"}) {
        if (mount.mountPoint == top || IsUnder(mount.mountPoint, top))
            return true;
    }
    return false;
}

bool IsPseudoFileSystem(const std::string& fsType)
{
    static const char* const kPseudo[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "bpf", "mqueue", "hugetlbfs", "pstore", "configfs", "fusectl", "binfmt_misc", "autofs", "nsfs",
        "efivarfs", "rpc_pipefs", "selinuxfs", "nfsd", "overlay", "squashfs", "fuse.portal", "fuse.gvfsd-fuse",
        "fuse.lxcfs", "ramfs_internal"};
    // IsSystemMount's types plus overlay, squashfs and a few FUSE types.
    return std::any_of(std::begin(kPseudo), std::end(kPseudo), [&](const char* t) { return fsType == t; });
}

std::vector<MountEntry> ProcMountSource::readMounts() const
{
    // Nothing on a mounted file system is looked at here, not even its
    // mount point: a network server that no longer answers would hold the
    // window's start forever. The kernel's tables say all that is needed.
    std::vector<MountEntry> mounts;
    for (const MountInfoLine& line : ParseMountInfo(ReadSmallFile("/proc/self/mountinfo"))) {
        MountEntry entry;
        entry.mountPoint = line.mountPoint;
        entry.fsType = line.fsType;
        entry.blockDevice = IsBlockDevice(line.major, line.minor);
        // Removability is read only for block devices; device numbers themselves are not kept.
        entry.removable = entry.blockDevice && DiskIsRemovable(line.major, line.minor);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

bool IsSystemRamFileSystem(const MountEntry& m)
{
    // The system's own scratch space (/dev/shm, /run/lock, /sys/fs/cgroup),
    // not a place where anyone keeps tables; removable media mounted under
    // /run/media are drives all the same.
    if (m.fsType != "tmpfs" && m.fsType != "ramfs")
        return false;
    // Tested before /run below, since /run/media lies under /run. A tmpfs at /run/media/u/stick
    // gives false, at /run/lock true, and at /tmp false.
    if (IsUnder(m.mountPoint, "/run/media") || m.mountPoint == "/run/media")
        return false;
    for (const char* system : {"/dev", "/proc", "/sys", "/run"})
        if (m.mountPoint == system || IsUnder(m.mountPoint, system))
            return true;
    return false;
}

bool IsQuietMount(const MountInfoLine& mount)
{
    if (mount.fsType == "autofs")
        return false;
    return IsPseudoFileSystem(mount.fsType) || IsSystemRamFileSystem(MountEntry{mount.mountPoint, mount.fsType});
}

DriveMap DriveMap::fromMounts(const std::vector<MountEntry>& mounts)
{
    DriveMap map;
    // One entry per mount point; a later mount over the same point hides
    // the earlier one.
    std::map<std::string, const MountEntry*> byPoint;
    for (const MountEntry& m : mounts) {
        // The root is kept whatever its type. A pseudo mount over a point erases it, so the
        // topmost mount decides: devtmpfs over an ext4 /mnt leaves /mnt without a letter. The
        // pointers refer into `mounts`, which outlives this map.
        if (m.mountPoint == "/" || (!IsPseudoFileSystem(m.fsType) && !IsSystemRamFileSystem(m)))
            byPoint[m.mountPoint] = &m;
        else
            byPoint.erase(m.mountPoint);
    }
    auto root = byPoint.find("/");
    // C: is "/" and fixed even when the table lists no root. The root is removed from the map so
    // it gets no second letter.
    map.drives_['C' - 'A'] = Drive{"/", DRIVE_FIXED};
    if (root != byPoint.end())
        byPoint.erase(root);
    char letter = 'D';
    // Letters follow the byte order of the points: "/boot", "/home", "/srv" get D:, E:, F:. At
    // most 23 mounts get one; later ones get none.
    for (const auto& [point, entry] : byPoint) {  // std::map: mount-point order
        if (letter > 'Z')
            break;
        map.drives_[letter - 'A'] = Drive{point, TypeOfMount(*entry)};
        ++letter;
    }
    return map;
}

const Drive& DriveMap::drive(char letter) const
{
    // Letters outside A to Z share one empty Drive of type DRIVE_NO_ROOT_DIR, like A:, B: and
    // unused letters.
    static const Drive kNone{};
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return kNone;
    return drives_[letter - 'A'];
}

std::string DriveMap::rootOf(char letter) const
{
    const std::string& point = drive(letter).mountPoint;
    if (point.empty())
        return {};
    // "/" stays "/"; "/home" becomes "/home/".
    return point.back() == '/' ? point : point + "/";
}

std::string DriveMap::toPath(const std::string& text) const
{
    // Only exactly two characters qualify. "e:" gives E:'s root, while "e:/x", or "b:" with B:
    // unmapped, comes back unchanged.
    if (text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        const std::string root = rootOf(text[0]);
        if (!root.empty())
            return root;
    }
    return text;
}

}  // namespace pelmark
