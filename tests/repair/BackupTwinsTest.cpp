#include "platform/HostFiles.h"
#include "repair/format/BackupTwins.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

// Two files whose backups would share a name are never repaired: each
// would delete the other's only backup. A folder shows which they are.

namespace pelmark {
namespace {

class BackupTwinsTest : public ::testing::Test {
protected:
    test::TempDir dir;

    FolderEntries entriesOf(std::initializer_list<const char*> files, std::initializer_list<const char*> folders = {})
    {
        for (const char* name : files)
            test::WriteFile(dir / name, "x");
        for (const char* name : folders)
            dir.makeDir(name);
        listing_ = FolderListing::open(AT_FDCWD, dir.path(), attr::kAny);
        return FolderEntries::readAll(listing_);
    }

private:
    FolderListing listing_;
};

TEST_F(BackupTwinsTest, TablesWhoseBackupsShareAName)
{
    const FolderEntries entries = entriesOf({"A.DBF", "a.dbf", "B.DBF", "B.DBT", "C.DBF"}, {"c.dbf"});
    EXPECT_EQ(BackupTwinOf(entries, "A.DBF"), "a.dbf");
    EXPECT_EQ(BackupTwinOf(entries, "a.dbf"), "A.DBF");
    EXPECT_EQ(BackupTwinOf(entries, "B.DBF"), "");  // its memo file backs up to B.DBT.$$$
    EXPECT_EQ(BackupTwinOf(entries, "C.DBF"), "");  // a folder has no backup
}

TEST_F(BackupTwinsTest, AFileBesideATableAndATableNamedAfterIt)
{
    const FolderEntries entries = entriesOf({"CLIENTS.DBF", "CLIENTS.FPT", "clients.fpt.dbf", "ORDERS.FPT"});
    EXPECT_EQ(CompanionBackupNameFor("CLIENTS.FPT"), "CLIENTS.FPT.$$$");
    EXPECT_EQ(TableWithTheBackupNameOf(entries, "CLIENTS.FPT"), "clients.fpt.dbf");
    EXPECT_EQ(TableWithTheBackupNameOf(entries, "ORDERS.FPT"), "");
    EXPECT_EQ(FileNamedIgnoringCase(entries, "Orders.Fpt"), "ORDERS.FPT");
    EXPECT_EQ(FileNamedIgnoringCase(entries, "ORDERS.DBT"), "");
}

}  // namespace
}  // namespace pelmark
