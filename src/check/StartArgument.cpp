/*
 * Sorts a command-line path by lstat first, so a link is seen as itself, then by stat only for
 * links, to follow those that point at folders.
 */
#include "check/StartArgument.h"

#include <sys/stat.h>

#include <cerrno>

namespace pelmark::check {

StartArgument KindOfStart(const std::string& path)
{
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0)
        return {StartKind::Missing, errno};
    if (S_ISDIR(own.st_mode))
        return {StartKind::Folder, 0};
    if (S_ISREG(own.st_mode))
        return {StartKind::Table, 0};
    if (!S_ISLNK(own.st_mode))
        return {StartKind::Other, 0};
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return {StartKind::Missing, errno};  // a dangling link
    // A link to a plain file is Link, not Table.
    return {S_ISDIR(target.st_mode) ? StartKind::Folder : StartKind::Link, 0};
}

}  // namespace pelmark::check
