/*
 * Keeps one process-wide set of copies guarded by a mutex. The first call makes a shared temporary
 * folder that other users may enter; each file is then copied once under its leaf name, and later
 * calls return the cached path.
 */
#include "support/ReachableCopy.h"

#include "support/TempDir.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace pelmark::test {

namespace {

struct Copies {
    std::unique_ptr<TempDir> folder;
    std::map<std::string, std::string> made;
    std::mutex lock;
};

Copies& TheCopies()
{
    static Copies copies;
    return copies;
}

}  // namespace

std::string ReachableCopy(const std::string& file)
{
    Copies& copies = TheCopies();
    const std::lock_guard<std::mutex> guard(copies.lock);
    if (const auto found = copies.made.find(file); found != copies.made.end())
        return found->second;
    if (!copies.folder) {
        copies.folder = std::make_unique<TempDir>();
        Must(::chmod(copies.folder->path().c_str(), 0755), "chmod");
    }
    // rfind finding no slash returns npos, and npos plus one wraps to 0, so a path with no slash
    // is used whole.
    const std::string copy = *copies.folder / file.substr(file.rfind('/') + 1);
    WriteFile(copy, ReadFile(file));
    if (::chmod(copy.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + copy + " executable");
    copies.made[file] = copy;
    return copy;
}

}  // namespace pelmark::test
