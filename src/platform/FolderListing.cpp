/*
 * Opens a folder, checks which mount it is on, and reads raw getdents64 records into one buffer,
 * made on the first read. next() walks that buffer one record at a time, asking KindOf for each
 * entry's attributes and passing over entries that are not accepted. readAll copies the accepted
 * entries into one string of names with offsets, so nothing points into the buffer, which it then
 * lets go.
 */
#include "platform/FolderListing.h"

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/HostFiles.h"
#include "platform/SystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace pelmark {

namespace {

constexpr size_t kBufferSize = 32 * 1024;

struct EntryKind {
    uint32_t attributes = 0;
    bool regularFile = false;
};

EntryKind KindOf(int dirFd, const char* name, unsigned char type)
{
    // A failing fstatat leaves DT_UNKNOWN, which counts as a plain non-regular file; any type that
    // is neither folder nor regular file becomes DT_LNK.
    if (type == DT_UNKNOWN) {
        // Some file systems do not report the type in the listing.
        struct stat st {};
        if (Sys().fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    EntryKind kind;
    // A symbolic link is never a folder here, so a walk cannot loop.
    kind.attributes = type == DT_DIR ? attr::kDirectory : attr::kArchive;
    kind.regularFile = type == DT_REG;
    // "." and ".." are never hidden, but as folders they are still passed over unless kDirectory
    // is accepted.
    const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    if (name[0] == '.' && !dots)
        kind.attributes |= attr::kHidden;
    return kind;
}

}  // namespace

FolderListing FolderListing::open(int parentFd, const std::string& name, uint32_t accepted,
                                  std::optional<FileSystemIdentity> requireMount, bool followLink)
{
    FolderListing listing;
    int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK;
    if (!followLink)
        flags |= O_NOFOLLOW;
    Fd fd = OpenAt(parentFd, name.c_str(), flags);
    if (!fd.valid()) {
        listing.error_ = errno;
        return listing;
    }
    if (!IdentityOf(fd.get(), listing.identity_)) {
        listing.error_ = errno;
        return listing;
    }
    // A folder of another mount leaves fd_ invalid and error_ 0; the opened descriptor closes as
    // `fd` goes out of scope.
    if (requireMount && !listing.identity_.sameMount(*requireMount)) {
        listing.otherFileSystem_ = true;
        return listing;
    }
    listing.fd_ = std::move(fd);
    listing.accepted_ = accepted;
    return listing;
}

bool FolderListing::fill()
{
    if (ended_)
        return false;
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);  // getdents64 fills it: no need to clear it first
    ssize_t n;
    do {
        n = Sys().getdents64(fd_.get(), buffer_.get(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        ThrowErrno(errno);
    // The final read that returns 0 is counted too.
    ++reads_;
    position_ = 0;
    filled_ = static_cast<size_t>(n);
    ended_ = n == 0;
    return !ended_;
}

bool FolderListing::next(ListingEntry& entry)
{
    constexpr uint32_t kFiltered = attr::kHidden | attr::kSystem | attr::kVolumeLabel | attr::kDirectory;
    for (;;) {
        if (position_ >= filled_ && !fill())
            return false;
        const char* record = buffer_.get() + position_;
        unsigned short length;
        // The record length is copied out rather than read through a dirent64 pointer into the
        // char buffer.
        std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
        const unsigned char type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
        const char* name = record + offsetof(struct dirent64, d_name);
        // The position moves past the record before filtering, so a skipped entry is never met
        // again.
        position_ += length;
        const EntryKind kind = KindOf(fd_.get(), name, type);
        // Only the hidden, system, volume and directory bits can exclude an entry: with accepted
        // 02, a hidden file is kept but a folder (10) is skipped.
        if ((kind.attributes & kFiltered & ~accepted_) != 0)
            continue;
        entry.name = name;
        entry.attributes = kind.attributes;
        entry.regularFile = kind.regularFile;
        return true;
    }
}

void FolderListing::releaseBuffer()
{
    buffer_.reset();
    position_ = filled_ = 0;
}

void FolderListing::close()
{
    fd_.reset();
    releaseBuffer();
}

FolderEntries FolderEntries::readAll(FolderListing& listing, const BetweenReads* between)
{
    FolderEntries all;
    ListingEntry entry;
    size_t readsSeen = listing.reads();
    while (listing.next(entry)) {
        // reads() grows only when this next() refilled the buffer; skipping the first read and
        // never reaching the empty last one means `between` runs only between reads.
        if (between != nullptr && listing.reads() != readsSeen) {
            // A new read has just been made; its first entry is in hand.
            readsSeen = listing.reads();
            if (readsSeen > 1 && !(*between)()) {
                // The entry in hand when `between` says stop is not stored.
                all.complete_ = false;
                break;
            }
        }
        all.entries_.push_back(Stored{static_cast<uint32_t>(all.names_.size()),
                                      static_cast<uint32_t>(entry.name.size()), entry.attributes,
                                      entry.regularFile});
        all.names_.append(entry.name);
    }
    // The folder stays open; only the buffer goes.
    listing.releaseBuffer();
    return all;
}

ListingEntry FolderEntries::at(size_t index) const
{
    const Stored& s = entries_[index];
    // The view points into names_, so it is valid only while this FolderEntries lives.
    return ListingEntry{std::string_view(names_).substr(s.offset, s.length), s.attributes, s.regularFile};
}

}  // namespace pelmark
