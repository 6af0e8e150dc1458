/*
 * Tests the mask matcher and backup naming: MatchesMask compares a name with a mask regardless of
 * case, where ? takes exactly one character and * any run, even none; BackupNameFor puts "$$$"
 * after the last dot.
 */
#include "repair/format/NameMatch.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(NameMatch, TablePatternWithoutRegardToCase)
{
    // Stray bytes or Cyrillic before ".DBF" still match; a trailing space, an extra extension or
    // the empty name do not.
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
    // The ? needs exactly one character, so "ac" falls one short.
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
    // With no dot, ".$$$" is appended.
    EXPECT_EQ(BackupNameFor("NODOT"), "NODOT.$$$");
}

}  // namespace
}  // namespace pelmark
