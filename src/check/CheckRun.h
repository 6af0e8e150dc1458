#pragma once
// One run of pelmark-check over the folders (and tables) of its command
// line.

#include "check/CheckOptions.h"

namespace pelmark::check {

// Walks every folder, checks every table given, writes the findings, the
// summary and (with --metrics) the figures, and returns the exit status:
// the bits of Summary.h's kExit* OR-ed together.
int RunCheck(const CheckOptions& options);

}  // namespace pelmark::check
