#pragma once
// Removing one particular file by its name, when another program may put a
// new file under that name at any moment (a backup made again while the
// journal window deletes the old one). The name is first taken away in one
// step, to a private name no tidying ever touches; what was taken is then
// compared with the file meant, and removed only if it is that very file.
// Anything else is put back, never in the place of a file that has come
// since.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"

#include <string_view>

namespace pelmark {

enum class ClaimOutcome {
    Removed,      // it was that file, and it is gone
    NotThatFile,  // another file had the name: it is back under it, or left claimed when that cannot be
    Failed,       // the name could not be taken, or what was taken could not be removed: nothing changed
};

// `identity`: the file meant, held open by the caller, so that its inode
// cannot be handed to a new file meanwhile.
ClaimOutcome RemoveIfStill(const FileRef& file, const FileIdentity& identity);

// A name a claim is held under: ".NAME.pelmark-claim-XXXXXX". One left
// behind (by a kill between the two steps) holds a file someone may miss.
bool IsClaimName(std::string_view name);

}  // namespace pelmark
