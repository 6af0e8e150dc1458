#pragma once
// One folder's entries, in the order the file system yields them, "." and
// ".." included. Walks use readdir and the entry type it reports, so names
// that are not valid UTF-8 and paths of any length are listed like others.

#include "platform/Fd.h"

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmark {

struct ListingEntry {
    std::string_view name;  // valid until the next call to next()
    uint32_t attributes = 0;
};

class FolderListing {
public:
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    ~FolderListing();

    // Starts a listing of `name` inside the folder `parentFd` (AT_FDCWD for a
    // path). `accepted` names the attribute bits an entry may carry besides a
    // plain file's (hidden 02, system 04, volume 08, directory 10); others are
    // passed over. With `requireDevice`, a folder on another file system is
    // not listed. A listing that cannot start is !valid(), not an error.
    static FolderListing open(int parentFd, const std::string& name, uint32_t accepted,
                              std::optional<dev_t> requireDevice = std::nullopt, bool followLink = true);

    bool valid() const { return dir_ != nullptr; }
    int fd() const;
    dev_t device() const { return device_; }

    // The next accepted entry; false at the end. A failing readdir is not
    // the end: it raises EInOutError.
    bool next(ListingEntry& entry);

    void close();

private:
    DIR* dir_ = nullptr;
    dev_t device_ = 0;
    uint32_t accepted_ = 0;
};

}  // namespace pelmark
