#pragma once
// What the benchmark was asked to do, from its command line.

#include <cstdint>
#include <optional>
#include <string>

namespace bench {

// Which walks are timed: Both is the scan and the plain walker; All adds
// pelmark-check run as a program.
enum class Part { All, Both, Scan, Plain, Check };

struct Options {
    int64_t folders = 2000;
    int64_t files = 100000;
    double tableShare = 0.05;
    double damagedShare = 0.0;
    int maxDepth = 6;
    uint64_t seed = 0x5eed1234;
    std::string root;      // empty: a fresh folder under /tmp
    std::string existing;  // time this tree as it is; never built or removed
    bool keep = false;
    bool treeOnly = false;
    int runs = 7;
    Part part = Part::All;
    std::string checkExe;  // pelmark-check to time; the one built alongside by default
    bool timing = true;
    bool cold = false;     // also time walks with the caches dropped (root only)
    int coldRuns = 5;
    bool syscalls = true;  // count pelmark-check's system calls (with strace)
    bool parallel = true;  // time pelmark-check -j against -j 1
    bool lease = true;     // time a repair with its write lease and without
    int leaseRepairs = 500;
    bool network = false;  // and over a simulated network share
    int networkRuns = 3;
    bool memory = false;
    int64_t memorySmall = 10000;
    int64_t memoryLarge = 1000000;
    int memoryRepeats = 3;
    std::string scanChild;  // internal: the child of the memory part
    bool help = false;
};

// Throws std::runtime_error with a message fit for the user.
Options ParseOptions(int argc, char** argv);

void PrintHelp(const char* program);

}  // namespace bench
