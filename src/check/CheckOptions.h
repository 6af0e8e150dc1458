#pragma once
// pelmark-check's command line.

#include <stdexcept>
#include <string>
#include <vector>

namespace pelmark::check {

struct CheckOptions {
    std::vector<std::string> folders;
    bool repair = false;  // offer the repair of each damaged table that can be repaired
    bool yes = false;     // repair without asking
    bool json = false;    // one JSON object per line instead of text
    int jobs = 0;         // threads that look ahead of the walk; 0: the default, 1: none
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text is shown after the program's
// name and the run ends with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options may come before, between or after the folders; "--" ends them.
// Throws UsageError.
CheckOptions ParseCheckOptions(int argc, char** argv);

// Every folder must be there, and be a folder, before any is walked: a typo
// in the second of two folders should not cost a walk of the first.
// Throws UsageError.
void RequireFolders(const std::vector<std::string>& folders);

}  // namespace pelmark::check
