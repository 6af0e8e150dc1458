#pragma once
// One run of the program's own folder walk over a tree, as the main window
// starts it, with a view that says No and shows nothing.

#include <cstdint>
#include <string>

namespace bench {

struct ScanResult {
    int64_t checked = 0;        // the state's checked count: names that matched *.DBF
    int64_t questions = 0;      // damaged tables the scan asked about
    int64_t plainMessages = 0;  // per-file errors it reported
    int64_t restored = 0;
};

ScanResult RunScan(const std::string& root);

}  // namespace bench
