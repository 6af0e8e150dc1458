#include "repair/look/Neighbours.h"

#include "platform/Errors.h"
#include "platform/OpenFolder.h"

#include <cerrno>

namespace pelmark {

const FolderLook& Neighbours::folder()
{
    if (walked_ != nullptr)
        return *walked_;
    if (!listed_) {
        LookPolicy companions = policy_;
        companions.wantsCompanions = true;
        const std::string folder = FolderPart(path_);
        listed_ = LookAtFolder(AT_FDCWD, folder.empty() ? "." : folder, folder, std::nullopt, FollowLink::Yes, companions);
    }
    if (listed_->outcome == FolderLook::Outcome::Failed)
        std::rethrow_exception(listed_->failure);
    if (!listed_->listed())
        ThrowErrno(listed_->error != 0 ? listed_->error : EIO);
    return *listed_;
}

const CompanionIndex& Neighbours::companions()
{
    const FolderLook& f = folder();
    if (f.companions)
        return *f.companions;
    // A folder listed without its index (the window's walk): made now, for
    // the damaged table that needs it.
    if (!indexed_)
        indexed_.emplace(f.entries);
    return *indexed_;
}

}  // namespace pelmark
