#include "platform/FileClaim.h"

#include "platform/AtomicFile.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace pelmark {

namespace {

constexpr std::string_view kClaimMark = ".pelmark-claim-";

// Puts a claimed file back under its name unless a file is there now.
bool PutBack(const FileRef& claim, const FileRef& file)
{
    if (Sys().renameat2(claim.dirFd, claim.name.c_str(), file.dirFd, file.name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;  // EEXIST among them: the claim stays, and runs name it
    // A file system without the flag: a second name, then the claim goes.
    if (Sys().linkat(claim.dirFd, claim.name.c_str(), file.dirFd, file.name.c_str(), 0) != 0)
        return false;
    Sys().unlinkat(claim.dirFd, claim.name.c_str(), 0);
    return true;
}

}  // namespace

ClaimOutcome RemoveIfStill(const FileRef& file, const FileIdentity& identity)
{
    FileRef claim;
    for (int attempt = 0;; ++attempt) {
        claim = PrivateNameBeside(file, kClaimMark);
        if (Sys().renameat2(file.dirFd, file.name.c_str(), claim.dirFd, claim.name.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EEXIST && attempt < 100)
            continue;
        if ((errno != EINVAL && errno != ENOSYS) ||
            Sys().renameat(file.dirFd, file.name.c_str(), claim.dirFd, claim.name.c_str()) != 0)
            return ClaimOutcome::Failed;
        break;
    }
    struct stat st {};
    const bool same = Sys().fstatat(claim.dirFd, claim.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      FileIdentity{st.st_dev, st.st_ino} == identity;
    if (same && Sys().unlinkat(claim.dirFd, claim.name.c_str(), 0) == 0)
        return ClaimOutcome::Removed;
    PutBack(claim, file);
    return same ? ClaimOutcome::Failed : ClaimOutcome::NotThatFile;
}

bool IsClaimName(std::string_view name)
{
    return HasPrivateMark(name, kClaimMark);
}

}  // namespace pelmark
