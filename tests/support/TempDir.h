#pragma once
// A fresh folder per test case, removed with everything in it afterwards.

#include <set>
#include <string>

namespace pelmark::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return path_; }
    // path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Creates sub-folders (as mkdir -p) and returns the full path.
    std::string makeDir(const std::string& relative) const;

private:
    std::string path_;
};

// Removes a tree whatever its modes say.
void RemoveTree(const std::string& path);

void WriteFile(const std::string& path, const std::string& bytes);

// A set-up call that must work for the case to test anything: a system
// call's result, 0 for success; anything else throws with errno's text.
void Must(int result, const char* what);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// The names in a folder, "." and ".." left out.
std::set<std::string> NamesIn(const std::string& folder);

}  // namespace pelmark::test
