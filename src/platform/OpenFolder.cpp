/*
 * Opens folders by path with folder-only flags. A path of PATH_MAX or longer is walked one name at
 * a time from the root or the current folder. PathNamesFolder checks by device and inode whether a
 * path still leads to a folder already held open. FolderPathNow reads the kernel's name for a
 * descriptor and accepts it only when that check passes. The rest is plain string work on paths.
 */
#include "platform/OpenFolder.h"

#include "platform/FileIo.h"
#include "platform/SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace pelmark {

namespace {

// O_DIRECTORY makes anything but a folder fail, and O_NONBLOCK keeps the open from waiting on a
// FIFO.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK;

Fd OpenAtRetrying(int parent, const char* name)
{
    return OpenAt(parent, name, kFolderFlags);
}

Fd OpenPieceByPiece(const std::string& path)
{
    Fd current = OpenAtRetrying(AT_FDCWD, path[0] == '/' ? "/" : ".");
    size_t at = 0;
    // Empty pieces from repeated or trailing slashes are skipped: "/a//b/" opens "/", then "a",
    // then "b". "." and ".." are opened like any other name.
    while (current.valid() && at < path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {
            const std::string piece = path.substr(at, end - at);
            Fd next = OpenAtRetrying(current.get(), piece.c_str());
            // The failing open's invalid Fd is returned with the errno that open left.
            if (!next.valid())
                return next;
            current = std::move(next);
        }
        at = end + 1;
    }
    return current;
}

}  // namespace

Fd OpenFolder(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return Fd();
    }
    if (path.size() < PATH_MAX)
        return OpenAtRetrying(AT_FDCWD, path.c_str());
    return OpenPieceByPiece(path);
}

bool PathNamesFolder(const std::string& path, int folder)
{
    const Fd named = OpenFolder(path);
    struct stat now {}, held {};
    return named.valid() && Sys().fstat(named.get(), &now) == 0 && Sys().fstat(folder, &held) == 0 &&
           now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

std::optional<std::string> FolderPathNow(int folder)
{
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = Sys().readlinkat(AT_FDCWD, link.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        // readlink adds no terminator and cuts a long result without saying so. A result that
        // fills the buffer may therefore be cut, and it is read again with twice the room (4096,
        // then 8192).
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            break;
        }
        target.resize(target.size() * 2);  // a path longer than a page
    }
    // "/a/b (deleted)", or a path outside this process's root, says nothing.
    if (target.empty() || target[0] != '/' || !PathNamesFolder(target, folder))
        return std::nullopt;
    return target;
}

std::string FolderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a/b/c" gives "a/b/", and a bare name gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LeafPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return path;  // no way to tell: the path stays as given
        buffer.resize(buffer.size() * 2);
    }
    std::string absolute(buffer.data());
    // getcwd of the root already ends in "/", so no second one is added.
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + path;
}

std::string CleanAbsolutePath(const std::string& path)
{
    const std::string absolute = AbsolutePath(path);
    std::string clean;
    for (size_t at = 0; at < absolute.size();) {
        const size_t slash = absolute.find('/', at);
        const size_t end = slash == std::string::npos ? absolute.size() : slash;
        const std::string_view part = std::string_view(absolute).substr(at, end - at);
        // "/x/./y//" keeps only "x" and "y" and becomes "/x/y".
        if (!part.empty() && part != ".")
            (clean += '/') += part;
        at = end + 1;
    }
    return clean.empty() ? "/" : clean;
}

}  // namespace pelmark
