#pragma once
// Copying one open file into a new one, with what makes it the same file to
// its owner's programs: owner and group, mode, extended attributes (ACLs
// among them) and modification time.

#include <sys/stat.h>

#include <cstdint>
#include <functional>

namespace pelmark {

// Called between the pieces of a copy (at most kCopyPieceBytes each): may
// throw to stop it, as a repair does once another program opens its table.
using BetweenPieces = std::function<void()>;
inline constexpr int64_t kCopyPieceBytes = 8 << 20;

// Copies `from` (described by `st`, its own fstat) into the new, empty file
// `to`: its bytes and its modification time, and the owner, group, mode and
// extended attributes of `attributesFrom` (described by `attributes`),
// which may be `from` itself. Reads at explicit offsets (its file offset
// serves only to find its holes, which stay holes in `to`). Where the owner or the group cannot be kept (a
// user who does not own the file, a file system that keeps no owners), the
// group is kept where it can be, and the set-user-ID, set-group-ID and
// sticky bits are dropped as cp -p drops them. Does not flush. Throws
// EInOutError, or what `betweenPieces` throws.
void CopyOpenFile(int from, const struct stat& st, int to, int attributesFrom, const struct stat& attributes,
                  const BetweenPieces& betweenPieces = {});

}  // namespace pelmark
