/*
 * Walks a tree depth first with fdopendir and readdir, counting folders and the other entries. For
 * each name ending in .dbf, in any case, it reads the table's header and last byte and judges
 * whether the record count fits the file size. Each folder is opened relative to its parent's
 * descriptor and handed to WalkFolder, which owns and closes it.
 */
#include "PlainWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool IsTableName(const char* name)
{
    const size_t n = std::strlen(name);
    return n >= 4 && ::strcasecmp(name + n - 4, ".dbf") == 0;
}

void LookAtTable(int dirFd, const char* name, PlainWalk& walk)
{
    // O_NONBLOCK keeps the open from waiting when a FIFO carries a table name.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        Fail(std::string("open ") + name);
    struct stat st {};
    unsigned char header[32] = {};
    unsigned char last = 0;
    // A name is no promise of a table: a short file is read as far as it goes.
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_size >= static_cast<off_t>(sizeof header))
        ok = ::pread(fd, header, sizeof header, 0) == sizeof header;
    if (ok && st.st_size > 0)
        ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
    ::close(fd);
    if (!ok)
        Fail(std::string("read ") + name);

    // The fields are little-endian: record count at bytes 4-7, header length at 8-9 and record
    // length at 10-11. The top byte is widened before its shift so that 0x80 or more cannot
    // overflow int. A file under 32 bytes keeps a zeroed header, so its record length is 0 and it
    // is never counted as damaged.
    const int64_t count = header[4] | header[5] << 8 | header[6] << 16 | static_cast<int64_t>(header[7]) << 24;
    const int64_t headerLength = header[8] | header[9] << 8;
    const int64_t recordLength = header[10] | header[11] << 8;
    if (recordLength > 0) {
        // A trailing 0x1A byte is not part of the records. A 198-byte file with header length 97
        // and record length 50 gives (198 - 97 - 1) / 50 = 2 records.
        const int64_t records = (st.st_size - headerLength - (last == 0x1A ? 1 : 0)) / recordLength;
        if (records != count)
            ++walk.damaged;
    }
    walk.digest = walk.digest * 1099511628211u + static_cast<uint64_t>(count) + last;
    ++walk.tables;
}

// `fd` is an open folder; closedir closes it.
void WalkFolder(int fd, PlainWalk& walk)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        Fail("fdopendir");
    }
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        unsigned char type = e->d_type;
        // Some file systems leave the type unknown, so an fstatat that does not follow links fills
        // it in. If that fails too, the entry is counted as a file.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;  // as the scan does: a folder that will not open is passed over
            ++walk.folders;
            WalkFolder(child, walk);
            continue;
        }
        ++walk.files;
        if (IsTableName(name))
            LookAtTable(::dirfd(dir), name, walk);
    }
    ::closedir(dir);
}

}  // namespace

PlainWalk WalkPlain(const std::string& root)
{
    PlainWalk walk;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail("open " + root);
    // The root itself is not counted in folders, and WalkFolder takes over fd and closes it.
    WalkFolder(fd, walk);
    return walk;
}

}  // namespace bench
