#pragma once
// Copying one open file into a new one, with what makes it the same file to
// its owner's programs: owner and group, mode, extended attributes (ACLs
// among them) and modification time.

#include "platform/FileRef.h"

#include <sys/stat.h>

namespace pelmark {

// Copies `from` (described by `st`, its own fstat) into `target`, which must
// not exist. Reads at explicit offsets, so `from`'s own file offset never
// moves. On disk, file and folder, before it returns; on failure no target
// is left behind. Throws EInOutError.
void CopyOpenFile(int from, const struct stat& st, const FileRef& target);

}  // namespace pelmark
