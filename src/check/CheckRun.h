#pragma once
// One run of pelmark-check over the folders of its command line.

#include "check/CheckOptions.h"

namespace pelmark::check {

// Walks every folder, writes the findings and the summary, and returns the
// exit status: 0 clean, 1 something damaged or failed, 128 + signal when
// stopped by Ctrl-C or SIGTERM.
int RunCheck(const CheckOptions& options);

}  // namespace pelmark::check
