#pragma once
// Where findings and the summary go: text lines or JSON lines on stdout.

#include "repair/findings/Findings.h"
#include "check/Summary.h"

#include <string>

namespace pelmark::check {

// What a summary tells besides the counts, for whoever keeps runs apart.
struct RunFacts {
    int exitStatus = 0;
    std::string started;  // ISO 8601, UTC: 2026-12-13T02:30:00Z
    double seconds = 0;   // the whole run's
};

class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    // A table, a folder, a file system or a memo file that needs attention.
    virtual void finding(const Finding& finding) = 0;
    virtual void summary(const Summary& summary, const RunFacts& run) = 0;
};

}  // namespace pelmark::check
