#include "repair/format/Leftovers.h"

#include "platform/AtomicFile.h"
#include "platform/FileClaim.h"
#include "repair/format/NameMatch.h"

namespace pelmark {

namespace {

constexpr std::string_view kTemporaryTail = ".pelmark-XXXXXX";

}  // namespace

Leftover LeftoverOf(std::string_view name)
{
    if (name.empty() || name[0] != '.')
        return Leftover::None;  // every such name is hidden: most names are passed over here
    if (IsClaimName(name))
        return Leftover::Claim;
    if (!IsAtomicFileTemporary(name) || name.size() < 1 + kTemporaryTail.size())
        return Leftover::None;
    // ".TARGET" + tail: the copy's target, a backup's name or another file's.
    const std::string_view target = name.substr(1, name.size() - 1 - kTemporaryTail.size());
    const std::string_view extension = kBackupExtension;
    if (target.size() < extension.size() ||
        !EqualsIgnoringAsciiCase(target.substr(target.size() - extension.size()), extension))
        return Leftover::None;
    return Leftover::BackupCopy;
}

}  // namespace pelmark
