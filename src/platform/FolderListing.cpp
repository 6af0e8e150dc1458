#include "platform/FolderListing.h"

#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace pelmark {

namespace {

uint32_t AttributesOf(int dirFd, const struct dirent* ent)
{
    uint32_t bits = 0;
    unsigned char type = ent->d_type;
    if (type == DT_UNKNOWN) {
        // Some file systems do not report the type in the listing.
        struct stat st {};
        if (::fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    // A symbolic link is never a folder here, so a walk cannot loop.
    bits |= type == DT_DIR ? attr::kDirectory : attr::kArchive;
    const char* n = ent->d_name;
    const bool dots = n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
    if (n[0] == '.' && !dots)
        bits |= attr::kHidden;
    return bits;
}

}  // namespace

FolderListing::FolderListing(FolderListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), device_(other.device_), accepted_(other.accepted_)
{
}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept
{
    if (this != &other) {
        close();
        dir_ = std::exchange(other.dir_, nullptr);
        device_ = other.device_;
        accepted_ = other.accepted_;
    }
    return *this;
}

FolderListing::~FolderListing()
{
    close();
}

FolderListing FolderListing::open(int parentFd, const std::string& name, uint32_t accepted,
                                  std::optional<dev_t> requireDevice, bool followLink)
{
    FolderListing listing;
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
    if (!followLink)
        flags |= O_NOFOLLOW;
    Fd fd;
    do {
        fd = Fd(::openat(parentFd, name.c_str(), flags));
    } while (!fd.valid() && errno == EINTR);
    if (!fd.valid())
        return listing;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return listing;
    if (requireDevice && st.st_dev != *requireDevice)
        return listing;
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr)
        return listing;
    fd.release();
    listing.dir_ = dir;
    listing.device_ = st.st_dev;
    listing.accepted_ = accepted;
    return listing;
}

int FolderListing::fd() const
{
    return dir_ ? ::dirfd(dir_) : -1;
}

bool FolderListing::next(ListingEntry& entry)
{
    constexpr uint32_t kFiltered = attr::kHidden | attr::kSystem | attr::kVolumeLabel | attr::kDirectory;
    for (;;) {
        errno = 0;
        const struct dirent* ent = ::readdir(dir_);
        if (ent == nullptr) {
            if (errno != 0)
                ThrowErrno(errno);
            return false;
        }
        const uint32_t bits = AttributesOf(::dirfd(dir_), ent);
        if ((bits & kFiltered & ~accepted_) != 0)
            continue;
        entry.name = ent->d_name;
        entry.attributes = bits;
        return true;
    }
}

void FolderListing::close()
{
    if (dir_ != nullptr)
        ::closedir(std::exchange(dir_, nullptr));
}

}  // namespace pelmark
