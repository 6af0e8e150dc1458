#include "platform/FolderListing.h"
#include "platform/HostFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace pelmark {
namespace {

using test::TempDir;

std::map<std::string, uint32_t> ListAll(const std::string& path, uint32_t accepted)
{
    std::map<std::string, uint32_t> names;
    FolderListing listing = FolderListing::open(AT_FDCWD, path, accepted);
    EXPECT_TRUE(listing.valid());
    ListingEntry entry;
    while (listing.next(entry))
        names[std::string(entry.name)] = entry.attributes;
    return names;
}

TEST(FolderListing, EveryEntryWithItsAttributes)
{
    TempDir dir;
    dir.makeDir("sub");
    dir.makeDir(".hid");
    test::WriteFile(dir / "a.dbf", "x");
    test::WriteFile(dir / ".b.dbf", "x");
    test::WriteFile(dir / "bad\xff\xfe.dbf", "x");  // not UTF-8
    test::Must(::symlink("sub", (dir / "link").c_str()), "symlink");

    const auto all = ListAll(dir.path(), attr::kAny);
    EXPECT_EQ(all.size(), 8u);
    EXPECT_EQ(all.at("."), attr::kDirectory);
    EXPECT_EQ(all.at(".."), attr::kDirectory);
    EXPECT_EQ(all.at("sub"), attr::kDirectory);
    EXPECT_EQ(all.at(".hid"), attr::kDirectory | attr::kHidden);
    EXPECT_EQ(all.at(".b.dbf") & attr::kHidden, attr::kHidden);
    EXPECT_EQ(all.at("link") & attr::kDirectory, 0u);  // links are never folders
    EXPECT_TRUE(all.count("bad\xff\xfe.dbf"));

    // The browser's filter: folders yes, hidden no, plain files still come.
    const auto browse = ListAll(dir.path(), attr::kDirectory);
    EXPECT_TRUE(browse.count("sub"));
    EXPECT_TRUE(browse.count("a.dbf"));
    EXPECT_FALSE(browse.count(".hid"));
    EXPECT_FALSE(browse.count(".b.dbf"));
}

TEST(FolderListing, ThatCannotStartIsNotAnError)
{
    TempDir dir;
    test::WriteFile(dir / "file", "x");
    EXPECT_FALSE(FolderListing::open(AT_FDCWD, dir / "missing", attr::kAny).valid());
    EXPECT_FALSE(FolderListing::open(AT_FDCWD, dir / "file", attr::kAny).valid());
    test::Must(::symlink(dir.path().c_str(), (dir / "link").c_str()), "symlink");
    EXPECT_TRUE(FolderListing::open(AT_FDCWD, dir / "link", attr::kAny).valid());
    EXPECT_FALSE(FolderListing::open(AT_FDCWD, dir / "link", attr::kAny, std::nullopt, false).valid());
}

// A huge folder is read in parts, with the caller's walk point between
// them; a walk point that asks to stop ends the reading there.
TEST(FolderListing, HugeFoldersAreReadInPartsWithWalkPointsBetween)
{
    TempDir dir;
    for (int i = 0; i < 3000; ++i)
        test::WriteFile(dir / ("table-with-a-longish-name-" + std::to_string(i) + ".DBF"), "");
    int points = 0;
    const BetweenReads count = [&] {
        ++points;
        return true;
    };
    FolderListing whole = FolderListing::open(AT_FDCWD, dir.path(), attr::kAny);
    const FolderEntries all = FolderEntries::readAll(whole, &count);
    EXPECT_TRUE(all.complete());
    EXPECT_EQ(all.size(), 3002u);  // with "." and ".."
    EXPECT_GE(points, 2);
    EXPECT_EQ(static_cast<size_t>(points), whole.reads() - 2);  // none before the first, none after the end

    const BetweenReads stop = [] { return false; };
    FolderListing cut = FolderListing::open(AT_FDCWD, dir.path(), attr::kAny);
    const FolderEntries part = FolderEntries::readAll(cut, &stop);
    EXPECT_FALSE(part.complete());
    EXPECT_LT(part.size(), 3002u);
}

// A folder of another mount is not listed: another device, or the same
// device under another mount ID (a bind mount of the same file system).
TEST(FolderListing, StaysOnItsMount)
{
    TempDir dir;
    const FileSystemIdentity own = FolderListing::open(AT_FDCWD, dir.path(), attr::kAny).identity();
    EXPECT_TRUE(FolderListing::open(AT_FDCWD, dir.path(), attr::kAny, own).valid());
    for (FileSystemIdentity other : {FileSystemIdentity{own.device + 1, own.mountId},
                                     FileSystemIdentity{own.device, own.mountId + 1}}) {
        if (own.mountId == 0 && other.device == own.device)
            continue;  // a kernel without mount IDs cannot tell
        const FolderListing listing = FolderListing::open(AT_FDCWD, dir.path(), attr::kAny, other);
        EXPECT_FALSE(listing.valid());
        EXPECT_TRUE(listing.otherFileSystem());
        EXPECT_EQ(listing.error(), 0);
    }
}

}  // namespace
}  // namespace pelmark
