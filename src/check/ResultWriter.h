#pragma once
// Where findings and the summary go: text lines or JSON lines on stdout.

#include "check/Finding.h"
#include "check/Summary.h"

namespace pelmark::check {

class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    virtual void table(const TableFinding& finding) = 0;
    virtual void walkFailure(const WalkFailure& failure) = 0;
    // A memo file whose header is damaged or cannot be read.
    virtual void memo(const MemoFinding& finding) = 0;
    virtual void summary(const Summary& summary) = 0;
};

}  // namespace pelmark::check
