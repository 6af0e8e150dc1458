#pragma once
// Opening a folder by a path of any length: a path longer than the system
// takes in one call is followed a piece at a time, as the walk goes down.

#include "platform/Fd.h"

#include <optional>
#include <string>

namespace pelmark {

// The open folder (links on the way are followed, as in any path), or an
// invalid Fd with errno set.
Fd OpenFolder(const std::string& path);

// `path` names, right now, the very folder `folder` holds open (a folder
// renamed or replaced since it was opened does not).
bool PathNamesFolder(const std::string& path, int folder);

// Where the open folder is now, as an absolute path without a trailing "/"
// that names it right now; none when the system cannot tell (the folder
// was deleted, or /proc is not there).
std::optional<std::string> FolderPathNow(int folder);

// The folder part of a path, up to and including its last "/" ("" for none).
std::string FolderPart(const std::string& path);
// The name after the last "/".
std::string LeafPart(const std::string& path);

// The path made absolute against the current folder; an absolute one as
// it is.
std::string AbsolutePath(const std::string& path);

// AbsolutePath without empty or "." components and without a trailing "/"
// ("/" for the root); links are not resolved, so ".." stays. "base",
// "base/" and "./base" are one path.
std::string CleanAbsolutePath(const std::string& path);

}  // namespace pelmark
