/*
 * Checks how one exclude pattern is matched against an entry met on a walk from a start folder.
 * The pattern can be a bare name, a path below the start, a path with "./" in front, an absolute
 * path or a folder-only form. ExcludeWalkFrom fixes the start once, and each ExcludeRules.excludes
 * call takes that walk, the entry's folder, its name and its kind. The rules also remember which
 * patterns have matched, so unmatched() can list the ones that never excluded anything.
 */
#include "repair/format/ExcludeRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

// One row of the table: a pattern, where the entry sits below the start, and whether that entry is
// expected to go.
struct ExcludeCase {
    const char* pattern;
    const char* folderBelowStart;  // with its trailing "/", or ""
    const char* name;
    EntryIs kind;
    bool excluded;
};

// The start folder is "/srv/base/", written by the walk as given.
TEST(ExcludeRules, EachKindOfPatternAgainstTheEntriesItMeans)
{
    const std::string start = "/srv/base/";
    const ExcludeWalk walk = ExcludeWalkFrom(start);
    const std::vector<ExcludeCase> cases = {
        // a bare name, at any depth, either kind, any letter case
        {"deeper", "", "deeper", EntryIs::Folder, true},
        {"deeper", "sub/", "deeper", EntryIs::Folder, true},
        {"deeper", "sub/", "DEEPER", EntryIs::File, true},
        {"deeper", "deeper/", "A.DBF", EntryIs::File, false},  // the folder itself goes, not its entries one by one
        {"deeper", "", "deeper2", EntryIs::Folder, false},
        {"*.BAK.DBF", "a/b/", "x.bak.dbf", EntryIs::File, true},
        // a path below the start; "*" crosses "/"
        {"old/*", "", "old", EntryIs::Folder, false},
        {"old/*", "old/", "A.DBF", EntryIs::File, true},
        {"old/*", "Old/deep/", "B.DBF", EntryIs::File, true},
        {"old/*", "x/old/", "A.DBF", EntryIs::File, false},
        {"*/OLD*.DBF", "a/b/", "old1.dbf", EntryIs::File, true},
        {"*/OLD*.DBF", "", "OLD1.DBF", EntryIs::File, false},
        // "./" dropped
        {"./arh", "", "arh", EntryIs::Folder, true},
        {"./arh", "x/", "arh", EntryIs::Folder, false},
        // absolute
        {"/srv/base/arh", "", "arh", EntryIs::Folder, true},
        {"/srv/base/arh", "x/", "arh", EntryIs::Folder, false},
        {"/srv/*/T.DBF", "a/", "t.dbf", EntryIs::File, true},
        // a trailing "/": folders only
        {"tmp/", "a/", "tmp", EntryIs::Folder, true},
        {"tmp/", "a/", "tmp", EntryIs::File, false},
        {"a/tmp/", "", "a", EntryIs::Folder, false},
    };
    for (const ExcludeCase& c : cases) {
        // Each case builds its own rule set from its one pattern, so every pattern is judged
        // alone.
        const ExcludeRules rules({c.pattern});
        EXPECT_EQ(rules.excludes(walk, start + c.folderBelowStart, c.name, c.kind), c.excluded)
            << c.pattern << " against " << c.folderBelowStart << c.name;
    }
}

TEST(ExcludeRules, ARelativeStartIsMadeAbsoluteForAbsolutePatterns)
{
    const ExcludeWalk walk = ExcludeWalkFrom("./data/../data/");
    // The root length counts the start as written, dots included. The absolute root, which ends in
    // "/", is what an absolute pattern is matched against.
    EXPECT_EQ(walk.rootLength, std::string("./data/../data/").size());
    EXPECT_EQ(walk.absoluteRoot.back(), '/');
    const ExcludeRules rules({walk.absoluteRoot + "arh"});
    // A folder given in the start's own relative spelling still matches an absolute pattern built
    // from the absolute root.
    EXPECT_TRUE(rules.excludes(walk, "./data/../data/", "arh", EntryIs::Folder));
}

TEST(ExcludeRules, OnlyPatternsThatExcludedNothingAreUnmatched)
{
    const ExcludeWalk walk = ExcludeWalkFrom("/srv/base/");
    const ExcludeRules rules({"arh", "tpyo", "tmp/"});
    rules.excludes(walk, "/srv/base/", "arh", EntryIs::Folder);
    rules.excludes(walk, "/srv/base/", "tmp", EntryIs::File);  // a file: "tmp/" wants folders
    // "tmp/" stays unmatched because its only candidate was a file. The unmatched patterns keep
    // the order they were given in.
    EXPECT_EQ(rules.unmatched(), (std::vector<std::string>{"tpyo", "tmp/"}));
    // An empty rule set excludes nothing.
    EXPECT_FALSE(ExcludeRules({}).excludes(walk, "/srv/base/", "arh", EntryIs::Folder));
}

}  // namespace
}  // namespace pelmark
