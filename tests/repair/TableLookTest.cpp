// The read-only look: a folder listed whole, cut short or not at all, and a
// table judged into findings, silent or passed over; nothing is changed.

#include "platform/HostFiles.h"
#include "repair/kinds/CountKind.h"
#include "repair/look/TableLook.h"

#include "support/TableFiles.h"
#include "support/LookerWalk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace pelmark {
namespace {

using test::TempDir;

// The folder is opened relative to the current directory. The slash-ended form of the path is the
// one the result reports. With no walk-point callback, nothing is consulted between reads.
std::shared_ptr<FolderLook> Listed(const std::string& path, const LookPolicy& policy = {},
                                   const BetweenReads* walkPoint = nullptr)
{
    return LookAtFolder(AT_FDCWD, path, path + "/", std::nullopt, FollowLink::Yes, policy, walkPoint);
}

// Each test gets a fresh temporary folder, and its tables are opened through the host's POSIX file
// calls.
class TableLookTest : public ::testing::Test {
protected:
    TempDir dir;
    PosixHostFiles host;

    // Looks at one file of the temporary folder by path, with the policy wrapped by the test
    // support's Looking.
    TableLook look(const std::string& name, const LookPolicy& policy = {})
    {
        return LookAtTable(host, FileRef::path(dir / name), dir / name, nullptr, test::Looking(policy));
    }
};

TEST_F(TableLookTest, AFolderIsWholeUnreadableOrCutShort)
{
    // Three hundred one-byte files named like tables; with companions wanted, a whole listing
    // carries them.
    for (int i = 0; i < 300; ++i)
        test::WriteFile(dir / ("T" + std::to_string(i) + ".DBF"), "x");
    LookPolicy companions;
    companions.wantsCompanions = true;
    const auto whole = Listed(dir.path(), companions);
    EXPECT_EQ(whole->outcome, FolderLook::Outcome::Whole);
    EXPECT_TRUE(whole->whole());
    EXPECT_EQ(whole->path, dir.path() + "/");
    EXPECT_TRUE(whole->companions.has_value());

    // A folder that does not exist is Unreadable, keeps errno ENOENT, and counts as not listed.
    const auto missing = Listed(dir / "none");
    EXPECT_EQ(missing->outcome, FolderLook::Outcome::Unreadable);
    EXPECT_EQ(missing->error, ENOENT);
    EXPECT_FALSE(missing->listed());

    // A stop asked for between two reads of a huge folder: none of it is
    // judged on half its names, and it has no index of them.
    for (int i = 300; i < 3000; ++i)
        test::WriteFile(dir / ("LONGER-NAME-" + std::to_string(i) + ".DBF"), "x");
    // The walk-point callback answers false each time it is called; the cut listing reports
    // CutShort and carries no companions.
    const BetweenReads stop = [] { return false; };
    const auto cut = Listed(dir.path(), companions, &stop);
    EXPECT_EQ(cut->outcome, FolderLook::Outcome::CutShort);
    EXPECT_FALSE(cut->whole());
    EXPECT_FALSE(cut->companions.has_value());
}

TEST_F(TableLookTest, WhichEntriesAreEnteredAndWhichChecked)
{
    // Two folders (one named like a table), a regular table, a link to it, a FIFO and a text file.
    dir.makeDir("sub");
    dir.makeDir("dir.dbf");
    test::WriteFile(dir / "T.dbf", "x");
    test::WriteFile(dir / "N.TXT", "x");
    ASSERT_EQ(::symlink("T.dbf", (dir / "L.DBF").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "F.DBF").c_str(), 0600), 0);
    const auto folder = Listed(dir.path());
    std::string entered, checked, named;
    // Folders are entered whatever their names. Only the regular file is checked, with the pattern
    // matching regardless of letter case. The link and the FIFO are only named like tables. The
    // named list is compared by length because listing order is not fixed.
    for (size_t i = 0; i < folder->entries.size(); ++i) {
        const ListingEntry e = folder->entries.at(i);
        const std::string name(e.name);
        if (IsFolderToEnter(e))
            entered += name + " ";
        if (IsTableToCheck(e, "*.DBF"))
            checked += name + " ";
        if (IsNamedLikeATable(e, "*.DBF"))
            named += name + " ";
    }
    EXPECT_TRUE(entered == "sub dir.dbf " || entered == "dir.dbf sub ") << entered;
    EXPECT_EQ(checked, "T.dbf ");
    EXPECT_EQ(named.size(), std::string("T.dbf L.DBF F.DBF ").size()) << named;
}

TEST_F(TableLookTest, ATableIsJudgedSilentOrPassedOver)
{
    // A damaged table, a healthy one, a five-byte file, and a damaged table made read-only.
    test::WriteFile(dir / "D.DBF", test::DamagedTable());
    test::WriteFile(dir / "H.DBF", test::RepairedTable());
    test::WriteFile(dir / "S.DBF", "short");
    test::WriteFile(dir / "R.DBF", test::DamagedTable());
    ASSERT_EQ(::chmod((dir / "R.DBF").c_str(), 0444), 0);

    const TableLook damaged = look("D.DBF");
    ASSERT_EQ(damaged.outcome, TableLook::Outcome::Looked);
    ASSERT_FALSE(damaged.findings.empty());
    const FileFinding& table = damaged.findings.front();
    // The damaged table is judged by CountKind from a header that says 12 while its size holds 10.
    EXPECT_EQ(table.kind, &CountKind());
    EXPECT_TRUE(table.needsAttention && table.repairable && table.take);
    EXPECT_EQ(TableFactsOf(table).headerCount, 12u);
    EXPECT_EQ(TableFactsOf(table).actual, 10);

    const TableLook healthy = look("H.DBF");
    ASSERT_EQ(healthy.outcome, TableLook::Outcome::Looked);
    EXPECT_FALSE(healthy.findings.front().needsAttention);
    EXPECT_FALSE(healthy.findings.front().take);

    // The five-byte file is no table. The read-only table is passed over by default; listed under
    // ReadOnlyTables::List, it is judged but neither taken nor writable.
    EXPECT_EQ(look("S.DBF").outcome, TableLook::Outcome::NotATable);
    EXPECT_EQ(look("R.DBF").outcome, TableLook::Outcome::PassedOver);
    LookPolicy listing;
    listing.readOnly = ReadOnlyTables::List;
    const TableLook marked = look("R.DBF", listing);
    ASSERT_EQ(marked.outcome, TableLook::Outcome::Looked);
    EXPECT_FALSE(marked.findings.front().take);
    EXPECT_FALSE(marked.findings.front().writable);

    EXPECT_EQ(test::ReadFile(dir / "D.DBF"), test::DamagedTable());  // a look writes nothing
}

TEST_F(TableLookTest, JournalLinesAreAbsolute)
{
    // The backup line swaps the table's extension for $$$. JournalLineFor puts the given name in
    // the table's folder. A relative path is made absolute against the current directory.
    EXPECT_EQ(BackupJournalLine("/srv/base/CLIENTS.DBF"), "/srv/base/CLIENTS.$$$");
    EXPECT_EQ(JournalLineFor("/srv/base/CLIENTS.FPT", "CLIENTS.FPT.$$$"), "/srv/base/CLIENTS.FPT.$$$");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(BackupJournalLine("base/T.DBF"), std::string(cwd) + "/base/T.$$$");
}

}  // namespace
}  // namespace pelmark
