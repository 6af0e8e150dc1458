#pragma once
// One folder's entries, in the order the file system yields them, "." and
// ".." included. Listings read the kernel's entries directly, with the type
// each entry reports, so names that are not valid UTF-8 and paths of any
// length are listed like others, and a folder costs its open, one fstat,
// the reads of its entries and its close.

#include "platform/Fd.h"
#include "platform/FileSystemIdentity.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark {

struct ListingEntry {
    std::string_view name;  // valid until the next call to next()
    uint32_t attributes = 0;
    bool regularFile = false;  // not a folder, link, FIFO, socket or device
};

class FolderListing {
public:
    FolderListing() = default;
    FolderListing(FolderListing&&) noexcept = default;
    FolderListing& operator=(FolderListing&&) noexcept = default;

    // Starts a listing of `name` inside the folder `parentFd` (AT_FDCWD for a
    // path). `accepted` names the attribute bits an entry may carry besides a
    // plain file's (hidden 02, system 04, volume 08, directory 10); others are
    // passed over. With `requireMount`, a folder of another mount (another
    // file system, or a bind mount of the same one) is not listed. A listing
    // that cannot start is !valid(), not an error; error() then tells why (0
    // for a folder of another mount, which otherFileSystem() tells, with that
    // mount's identity()).
    static FolderListing open(int parentFd, const std::string& name, uint32_t accepted,
                              std::optional<FileSystemIdentity> requireMount = std::nullopt, bool followLink = true);

    bool valid() const { return fd_.valid(); }
    // The reads of the kernel's entries made so far.
    size_t reads() const { return reads_; }
    int error() const { return error_; }
    bool otherFileSystem() const { return otherFileSystem_; }
    int fd() const { return fd_.get(); }
    const FileSystemIdentity& identity() const { return identity_; }

    // The next accepted entry; false at the end. A failing read is not the
    // end: it raises EInOutError.
    bool next(ListingEntry& entry);

    // Lets the entries' buffer go once they have all been read; the folder
    // stays open for opening what it holds.
    void releaseBuffer();

    void close();

private:
    bool fill();

    Fd fd_;
    int error_ = 0;
    bool otherFileSystem_ = false;
    FileSystemIdentity identity_;
    uint32_t accepted_ = 0;
    std::unique_ptr<char[]> buffer_;
    size_t position_ = 0;
    size_t filled_ = 0;
    bool ended_ = false;
    size_t reads_ = 0;
};

// Called between two reads of a folder's entries: the caller's chance to
// answer its user while a huge folder is listed. False asks the listing to
// stop there.
using BetweenReads = std::function<bool()>;

// Every accepted entry of a folder, read in one go, so that what is done
// with one entry can look at all the others (a table's twin, its memo file).
class FolderEntries {
public:
    // Reads `listing` to its end (EInOutError when a read fails), calling
    // `between` (when given) after each read of the kernel's entries but the
    // last. `complete` says whether the end was reached: false when
    // `between` asked to stop.
    static FolderEntries readAll(FolderListing& listing, const BetweenReads* between = nullptr);
    bool complete() const { return complete_; }

    size_t size() const { return entries_.size(); }
    ListingEntry at(size_t index) const;

private:
    struct Stored {
        uint32_t offset;
        uint32_t length;
        uint32_t attributes;
        bool regularFile;
    };
    std::string names_;
    std::vector<Stored> entries_;
    bool complete_ = true;
};

}  // namespace pelmark
