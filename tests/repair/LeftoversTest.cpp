#include "repair/format/Leftovers.h"

#include <gtest/gtest.h>

#include <utility>

// What a killed repair or restore leaves is told apart by its name alone,
// and nothing else in a folder is taken for it.

namespace pelmark {
namespace {

TEST(Leftovers, KnownByTheirNames)
{
    const std::pair<const char*, Leftover> cases[] = {
        {".CLIENTS.$$$.pelmark-Ab12Cd", Leftover::BackupCopy},
        {".clients.fpt.$$$.pelmark-Ab12Cd", Leftover::BackupCopy},
        {".CLIENTS.$$$.pelmark-claim-Ab12Cd", Leftover::Claim},
        {".REPORT.TXT.pelmark-Ab12Cd", Leftover::None},  // the report's rewrite
        {".CLIENTS.DBF.pelmark-Ab12Cd", Leftover::None},  // a restore's copy of a table
        {"CLIENTS.$$$.pelmark-Ab12Cd", Leftover::None},   // not hidden: not ours
        {".CLIENTS.$$$.pelmark-Ab12", Leftover::None},    // a tail too short
        {".CLIENTS.$$$", Leftover::None},
        {"", Leftover::None},
    };
    for (const auto& [name, leftover] : cases)
        EXPECT_EQ(LeftoverOf(name), leftover) << name;
}

}  // namespace
}  // namespace pelmark
