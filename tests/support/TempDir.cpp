/*
 * Makes and removes each test's scratch folder and gives small file helpers. Set-up failures throw
 * with a message, so a case stops before testing anything.
 */
#include "support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelmark::test {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the X's in place with a unique
    // suffix and creates the folder.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelmark-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

std::string TempDir::makeDir(const std::string& relative) const
{
    std::string current = path_;
    std::istringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Leading, trailing or doubled slashes give empty parts, which are skipped; a folder that
        // already exists is accepted.
        if (part.empty())
            continue;
        current += "/" + part;
        if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST)
            Must(-1, current.c_str());
    }
    return current;
}

void RemoveTree(const std::string& path)
{
    // Open every folder up first, so an unreadable one does not stay behind.
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat* st, int type, struct FTW*) {
            // Adding owner rwx lets the second walk list and empty a folder that was unreadable or
            // unwritable.
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(p, (st->st_mode & 07777) | 0700);  // a path too deep for it stays as it is
            return 0;
        },
        64, FTW_PHYS);
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
            ::remove(p);
            // Returning 0 keeps walking after a failed remove. The FTW_DEPTH walk removes contents
            // before their folder, and FTW_PHYS removes links instead of following them.
            return 0;
        },
        64, FTW_PHYS | FTW_DEPTH);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // lstat counts a dangling symbolic link as present.
    return ::lstat(path.c_str(), &st) == 0;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        throw std::runtime_error("cannot list " + folder);
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    ::closedir(d);
    return names;
}

void Must(int result, const char* what)
{
    // Only 0 passes, so callers turn any other failure into -1, as makeDir does.
    if (result != 0)
        throw std::runtime_error(std::string("set-up failed: ") + what + ": " + std::strerror(errno));
}

}  // namespace pelmark::test
