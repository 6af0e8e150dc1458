#pragma once
// What a repair or a restore killed halfway leaves beside a table, told
// apart by name: the copy of a backup that was never put in place
// (".NAME.$$$.pelmark-XXXXXX", a whole table's worth of disk), and a backup
// claimed for removal that was neither removed nor put back
// (".NAME.$$$.pelmark-claim-XXXXXX", the only copy of a backup). The
// temporary files of REPORT.TXT's rewrite and of a restore are not among
// them.

#include <string_view>

namespace pelmark {

enum class Leftover { None, BackupCopy, Claim };

Leftover LeftoverOf(std::string_view name);

}  // namespace pelmark
