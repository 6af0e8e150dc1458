#pragma once
// The journal priority of a finding's lines.

#include "check/Console.h"
#include "repair/findings/Findings.h"

namespace pelmark::check {

// Errors of the check's own (a folder or a table that could not be read)
// are errors; damage, and a refusal of a damaged table, warnings; a file
// system not entered a notice.
Priority PriorityOf(const Finding& finding);

}  // namespace pelmark::check
