#pragma once
// pelmark-check's command line.

#include <stdexcept>
#include <string>
#include <vector>

namespace pelmark::check {

struct CheckOptions {
    std::vector<std::string> folders;  // start folders, or tables to check one by one
    bool repair = false;  // offer the repair of each damaged table that can be repaired
    bool yes = false;     // repair without asking
    bool cutFragments = false;  // --cut-fragment: offer to cut a fragment after a table's last record
    bool json = false;    // one JSON object per line instead of text
    int jobs = 0;         // threads that look ahead of the walk; 0: the default, 1: none
    std::vector<std::string> excludes;  // shell patterns of names and paths to leave alone, as given
    bool crossMounts = false;           // enter the file systems mounted inside the tree
    std::string metricsFile;            // where the run's figures go for Prometheus; empty: nowhere
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text is shown after the program's
// name and the run ends with the usage status.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options may come before, between or after the folders; "--" ends them.
// Throws UsageError.
CheckOptions ParseCheckOptions(int argc, char** argv);

}  // namespace pelmark::check
