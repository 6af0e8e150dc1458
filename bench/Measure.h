#pragma once
// Timing and memory figures: a monotonic clock, medians, and the peak
// resident set of a child process.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

double Median(std::vector<double> values);

// A "VmHWM:"-style field of /proc/self/status in kB; -1 when missing.
int64_t ProcStatusKb(const char* field);

struct ChildRun {
    std::string output;    // what the child wrote to stdout
    int64_t maxRssKb = 0;  // ru_maxrss as wait4 reports it for this child alone
    int status = 0;        // as waitpid gives it
    bool ok() const;
};

// Starts `args` (args[0] is the program) as a child with its stdout on a
// pipe, waits for it, and returns its output and its own peak RSS.
ChildRun RunChild(const std::vector<std::string>& args);

// The path of the running program, to start it again as a child.
std::string SelfPath();

}  // namespace bench
