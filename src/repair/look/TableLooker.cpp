/*
 * Looks at an entry of a listed folder by name, relative to the folder's open descriptor, and
 * builds the child's shown path from the parent's path and the entry name. LookWhenAsked takes
 * each look on the caller's thread. Its folder, table and mountRoot calls use the policy stored by
 * its last root call, so root comes first.
 */
#include "repair/look/TableLooker.h"

namespace pelmark {

std::shared_ptr<const FolderLook> LookAtChildFolder(const FolderLook& parent, size_t index, const LookPolicy& policy,
                                                    const BetweenReads* walkPoint)
{
    // Not following links, and not crossing into another mount: each of
    // those has a drive of its own.
    const std::string name(parent.entries.at(index).name);
    // Folder paths end in a slash, so the next level appends names directly: parent path "data/"
    // with entry "sales" gives "data/sales/".
    return LookAtFolder(parent.fd(), name, parent.path + name + "/", parent.listing.identity(), FollowLink::No, policy,
                        walkPoint);
}

TableLook LookAtChildTable(HostFiles& host, const FolderLook& parent, size_t index, const LookPolicy& policy)
{
    const std::string name(parent.entries.at(index).name);
    // A table's path has no trailing slash, and the parent look itself is passed along with its
    // descriptor.
    return LookAtTable(host, FileRef{parent.fd(), name}, parent.path + name, &parent, policy);
}

std::shared_ptr<const FolderLook> LookAtMountRoot(const FolderLook& parent, size_t index, const LookPolicy& policy,
                                                  const BetweenReads* walkPoint)
{
    const std::string name(parent.entries.at(index).name);
    // No listing identity is passed here, where LookAtChildFolder passes the parent's.
    return LookAtFolder(parent.fd(), name, parent.path + name + "/", std::nullopt, FollowLink::No, policy, walkPoint);
}

std::shared_ptr<const FolderLook> LookWhenAsked::root(const std::string& path, const LookPolicy& policy)
{
    policy_ = policy;
    return LookAtFolder(AT_FDCWD, path, path, std::nullopt, FollowLink::Yes, policy_, walkPoint());
}

std::shared_ptr<const FolderLook> LookWhenAsked::folder(const std::shared_ptr<const FolderLook>& parent,
                                                        size_t index)
{
    return LookAtChildFolder(*parent, index, policy_, walkPoint());
}

TableLook LookWhenAsked::table(const std::shared_ptr<const FolderLook>& parent, size_t index)
{
    return LookAtChildTable(host_, *parent, index, policy_);
}

std::shared_ptr<const FolderLook> LookWhenAsked::mountRoot(const std::shared_ptr<const FolderLook>& parent,
                                                           size_t index)
{
    return LookAtMountRoot(*parent, index, policy_, walkPoint());
}

}  // namespace pelmark
