#include "repair/format/ExcludeRules.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pelmark {
namespace {

// --exclude: a pattern against the path below the start folder, its "*"
// crossing "/", ASCII letter case ignored.
TEST(ExcludeRules, PatternsAgainstThePathBelowTheStart)
{
    const ExcludeRules rules({"arh", "old/*", "*/TMP*.DBF"});
    const std::vector<std::pair<const char*, bool>> cases = {
        {"arh", true},           {"ARH", true},          {"arh2", false},       {"x/arh", false},
        {"old", false},          {"old/A.DBF", true},    {"Old/deep/B.DBF", true},
        {"a/tmp1.dbf", true},    {"a/b/TMP.DBF", true},  {"TMP.DBF", false},   {"a/XTMP.DBF", false},
    };
    for (const auto& [below, excluded] : cases)
        EXPECT_EQ(rules.excludes(below), excluded) << below;
    EXPECT_TRUE(rules.excludes("/srv/base/old/", 10, "A.DBF"));  // "/srv/base/" is the start
    EXPECT_FALSE(ExcludeRules({}).excludes("/srv/base/", 10, "arh"));
}

}  // namespace
}  // namespace pelmark
