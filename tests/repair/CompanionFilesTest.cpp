/*
 * Checks that a CompanionIndex built once from a folder's listing finds a table's index and memo
 * files by its stem in any letter case. The test writes matching names, near misses, other stems
 * and folders, reads the listing, and compares what the index returns as name:kind strings.
 */
#include "repair/format/CompanionFiles.h"

#include "platform/HostFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace pelmark {
namespace {

// Pairs each name with its kind word, so one comparison checks the name, the kind and the order
// the index gives.
std::vector<std::string> Names(const std::vector<CompanionFile>& files)
{
    std::vector<std::string> names;
    for (const CompanionFile& f : files)
        names.push_back(f.name + ":" + KindName(f.kind));
    return names;
}

TEST(CompanionIndex, IndexesAndMemosByTheTablesStemInAnyCase)
{
    test::TempDir dir;
    for (const char* name : {"ORDERS.DBF", "orders.cdx", "Orders.NTX", "ORDERS.IDX", "ORDERS.mdx", "ORDERS.ndx",
                             "orders.fpt", "ORDERS.DBT", "ORDERS.BAK", "ORDERS2.NTX", "other.cdx", "ORDERS.CDX.OLD"})
        test::WriteFile(dir / name, "x");
    dir.makeDir("ORDERS.NDX.d");
    dir.makeDir("orders.ntx");  // a folder is not an index
    FolderListing listing = FolderListing::open(AT_FDCWD, dir.path(), attr::kAny);
    const FolderEntries entries = FolderEntries::readAll(listing);
    const CompanionIndex index(entries);

    // The expected list is in byte order of the names. ORDERS.BAK, ORDERS2.NTX, other.cdx,
    // ORDERS.CDX.OLD and both folders are left out.
    EXPECT_EQ(Names(index.indexFilesOf("ORDERS.DBF")),
              (std::vector<std::string>{"ORDERS.IDX:idx", "ORDERS.mdx:mdx", "ORDERS.ndx:ndx", "Orders.NTX:ntx",
                                        "orders.cdx:cdx"}));
    EXPECT_EQ(Names(index.memoFilesOf("Orders.dbf")), (std::vector<std::string>{"ORDERS.DBT:dbt", "orders.fpt:fpt"}));
    EXPECT_TRUE(index.indexFilesOf("CLIENTS.DBF").empty());
}

}  // namespace
}  // namespace pelmark
