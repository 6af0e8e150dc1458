#pragma once
// The state of scan runs. The main window owns one; the walk and the header
// check read and change it.

#include <cstdint>
#include <string>

namespace pelmark {

struct ScanState {
    bool abort = false;            // a stop was asked for; the walk looks before every entry
    bool scanning = false;         // a run is in progress
    bool fromCommandLine = false;  // scanPath came from the command line
    std::string scanPath;          // folder of the path scan
    int32_t checkedCount = 0;      // files whose name matched the pattern
    int32_t restoredCount = 0;     // tables repaired
    int32_t failedCount = 0;       // repairs refused as too badly damaged; never reset
};

}  // namespace pelmark
