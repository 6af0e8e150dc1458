#pragma once
// Where findings and the summary go: text lines or JSON lines on stdout.

#include "repair/findings/Findings.h"
#include "check/Summary.h"

namespace pelmark::check {

class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    // A table, a folder, a file system or a memo file that needs attention.
    virtual void finding(const Finding& finding) = 0;
    virtual void summary(const Summary& summary) = 0;
};

}  // namespace pelmark::check
