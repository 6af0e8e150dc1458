#pragma once
// A fragment after a table's last record, cut on request: the table ends
// in part of a record (a write that stopped inside the last one), so no
// count can be right and most readers cannot open it. Offered only by
// pelmark-check --repair --cut-fragment, asked as a question of its own
// that a general yes does not answer, and made only under a write lease
// (nothing can keep another program from adding to a file being cut but
// the knowledge that none has it open). The backup holds the table as it
// was found; once the fragment is gone, the table's count is judged again
// and repaired under the same backup.

#include "repair/kinds/DamageKind.h"

namespace pelmark {

const DamageKind& FragmentKind();

}  // namespace pelmark
