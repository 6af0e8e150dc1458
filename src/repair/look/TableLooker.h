#pragma once
// Where the walk gets its looks at folders and tables from. The walk asks
// in its own order and shows each look as it gets it; a looker may have
// taken them long before, on other threads (LookAheadPool), or take them
// only when asked. Either way the walk, and what it shows, are the same.

#include "repair/look/TableLook.h"

#include <memory>
#include <string>

namespace pelmark {

class TableLooker {
public:
    virtual ~TableLooker() = default;

    // The folder a walk starts at (a link to a folder is followed there).
    virtual std::shared_ptr<const FolderLook> root(const std::string& path, const LookPolicy& policy) = 0;
    // Entry `index` of a listed folder: a folder to enter, or a table to check.
    virtual std::shared_ptr<const FolderLook> folder(const std::shared_ptr<const FolderLook>& parent,
                                                     size_t index) = 0;
    virtual TableLook table(const std::shared_ptr<const FolderLook>& parent, size_t index) = 0;
    // Entry `index` of a listed folder, the mount point of another file
    // system that the walk enters: listed as the root of that mount.
    virtual std::shared_ptr<const FolderLook> mountRoot(const std::shared_ptr<const FolderLook>& parent,
                                                        size_t index) = 0;
    // The walk is done with a folder and all below it.
    virtual void left(const FolderLook& /*folder*/) {}

    // Where the walk lets its view answer the user while a huge folder is
    // listed on the walk's own thread; false from it cuts the listing short.
    void setWalkPoint(BetweenReads walkPoint) { walkPoint_ = std::move(walkPoint); }

protected:
    const BetweenReads* walkPoint() const { return walkPoint_ ? &walkPoint_ : nullptr; }

private:
    BetweenReads walkPoint_;
};

// Entry `index` of a listed folder, looked at: a folder (not following a
// link, not leaving the folder's mount) or a table; `walkPoint` only on the
// walk's own thread.
std::shared_ptr<const FolderLook> LookAtChildFolder(const FolderLook& parent, size_t index, const LookPolicy& policy,
                                                    const BetweenReads* walkPoint = nullptr);
TableLook LookAtChildTable(HostFiles& host, const FolderLook& parent, size_t index, const LookPolicy& policy);
std::shared_ptr<const FolderLook> LookAtMountRoot(const FolderLook& parent, size_t index, const LookPolicy& policy,
                                                  const BetweenReads* walkPoint = nullptr);

// Looks taken when the walk asks, on its own thread.
class LookWhenAsked : public TableLooker {
public:
    explicit LookWhenAsked(HostFiles& host) : host_(host) {}

    std::shared_ptr<const FolderLook> root(const std::string& path, const LookPolicy& policy) override;
    std::shared_ptr<const FolderLook> folder(const std::shared_ptr<const FolderLook>& parent, size_t index) override;
    TableLook table(const std::shared_ptr<const FolderLook>& parent, size_t index) override;
    std::shared_ptr<const FolderLook> mountRoot(const std::shared_ptr<const FolderLook>& parent,
                                                size_t index) override;

private:
    HostFiles& host_;
    LookPolicy policy_;
};

}  // namespace pelmark
