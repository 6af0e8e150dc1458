/*
 * Removes a tree depth first through folder descriptors. RemoveTree opens the root without
 * following a link and hands it to EmptyFolder, which unlinks files, descends into folders, and
 * removes each folder only once it is empty. A root that does not exist is not an error; any other
 * failure throws with the errno text.
 */
#include "TreeRemoval.h"

#include "Report.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Empties the folder open as `fd` (which it closes). The names are read
// first and removed after, so the listing is not changed under readdir.
void EmptyFolder(int fd, const std::string& where, int64_t& removed)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        Fail("fdopendir " + where);
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // Only DT_DIR marks a folder here; an entry whose type the file system leaves unknown is
        // first tried as a file, and unlinkat failing with EISDIR sends it on to the folder path
        // below.
        entries.emplace_back(e->d_name, e->d_type == DT_DIR);
    }
    for (auto& [name, isDir] : entries) {
        if (!isDir) {
            if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) {
                // The count covers files and folders alike, and progress shows at every 100000th.
                if (++removed % 100000 == 0)
                    Progress("removing tree: " + Count(removed) + " entries");
                continue;
            }
            if (errno != EISDIR)
                Fail("unlink " + where + "/" + name);
        }
        const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            Fail("open " + where + "/" + name);
        // The recursive call closes the child descriptor, so only one descriptor is held per level
        // of depth.
        EmptyFolder(child, where + "/" + name, removed);
        if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0)
            Fail("rmdir " + where + "/" + name);
        ++removed;
    }
    ::closedir(dir);
}

}  // namespace

void RemoveTree(const std::string& root, bool keepRoot)
{
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        Fail("open " + root);
    }
    int64_t removed = 0;
    EmptyFolder(fd, root, removed);
    // With keepRoot the root stays in place, empty.
    if (!keepRoot && ::rmdir(root.c_str()) != 0)
        Fail("rmdir " + root);
    ProgressDone();
}

}  // namespace bench
