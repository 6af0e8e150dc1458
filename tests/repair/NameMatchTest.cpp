#include "repair/format/ExcludeRules.h"
#include "repair/format/NameMatch.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(NameMatch, TablePatternWithoutRegardToCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"data.dbf", true},      {"DATA.DBF", true},  {"Data.Dbf", true},      {"A.B.DBF", true},
        {".dbf", true},          {"x.dBf", true},     {"data.dbx", false},     {"DATA.DBF.BAK", false},
        {"DATADBF", false},      {"dbf", false},      {"данные.dbf", true},    {"bad\xff.DBF", true},
        {"x.dbf ", false},       {"", false},
    };
    for (const auto& [name, matches] : cases)
        EXPECT_EQ(MatchesMask(name, "*.DBF"), matches) << name;
}

TEST(NameMatch, WildcardsInGeneral)
{
    EXPECT_TRUE(MatchesMask("abc", "a?c"));
    EXPECT_FALSE(MatchesMask("ac", "a?c"));
    EXPECT_TRUE(MatchesMask("anything", "*"));
    EXPECT_TRUE(MatchesMask("", "*"));
    EXPECT_TRUE(MatchesMask("a.b.c", "*.*"));
    EXPECT_TRUE(MatchesMask("aXbXc", "a*b*c"));
    EXPECT_FALSE(MatchesMask("aXbXd", "a*b*c"));
}

TEST(NameMatch, BackupNames)
{
    EXPECT_EQ(BackupNameFor("CLIENTS.DBF"), "CLIENTS.$$$");
    EXPECT_EQ(BackupNameFor("clients.dbf"), "clients.$$$");
    EXPECT_EQ(BackupNameFor("A.B.DBF"), "A.B.$$$");
    EXPECT_EQ(BackupNameFor(".dbf"), ".$$$");
    EXPECT_EQ(BackupNameFor("NODOT"), "NODOT.$$$");
}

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
