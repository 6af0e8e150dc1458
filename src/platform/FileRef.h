#pragma once
// A file named relative to an open folder. The walk hands files on this way
// so that a table deep below the start folder is opened by its short name,
// however long its full path has grown. dirFd == AT_FDCWD means `name` is a
// path as the user gave it.

#include <fcntl.h>

#include <string>

namespace pelmark {

struct FileRef {
    int dirFd = AT_FDCWD;
    std::string name;

    static FileRef path(std::string p) { return FileRef{AT_FDCWD, std::move(p)}; }

    // Another file in the same folder.
    FileRef sibling(const std::string& otherName) const
    {
        if (dirFd != AT_FDCWD)
            return FileRef{dirFd, otherName};
        const auto slash = name.rfind('/');
        return FileRef{AT_FDCWD, slash == std::string::npos ? otherName : name.substr(0, slash + 1) + otherName};
    }

    // The name within its folder.
    std::string leafName() const
    {
        const auto slash = name.rfind('/');
        return slash == std::string::npos ? name : name.substr(slash + 1);
    }
};

}  // namespace pelmark
