#pragma once
// The state of scan runs. The main window owns one, and so does each run of
// pelmark-check; the walk and the header check read and change it.

#include <cstdint>
#include <string>

namespace pelmark {

struct ScanState {
    bool FAbort = false;            // a stop was asked for; the walk looks before every entry
    bool FScanning = false;         // a run is in progress
    bool FFromCommandLine = false;  // FScanPath came from the command line; never cleared
    std::string FScanPath;          // folder of the path scan
    int32_t FCheckedCount = 0;      // files whose name matched the pattern
    int32_t FRestoredCount = 0;     // tables repaired
    int32_t FFailedCount = 0;       // repairs refused as too badly damaged; never reset
};

}  // namespace pelmark
