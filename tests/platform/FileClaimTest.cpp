#include "platform/FileClaim.h"
#include "platform/FolderListing.h"
#include "platform/HostFiles.h"

#include "support/CallTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

// A backup is deleted only while its name still names the very file the
// journal window looked at: a backup made again meanwhile stays, under its
// name, and no claim is left lying beside it.

namespace pelmark {
namespace {

using test::TempDir;

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    FolderListing listing = FolderListing::open(AT_FDCWD, folder, attr::kAny);
    const FolderEntries entries = FolderEntries::readAll(listing);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries.at(i).name != "." && entries.at(i).name != "..")
            names.emplace_back(entries.at(i).name);
    return names;
}

// renameat2 as a file system without RENAME_NOREPLACE answers it.
int NoReplaceUnknown(int, const char*, int, const char*, unsigned)
{
    errno = EINVAL;
    return -1;
}

TEST(FileClaim, RemovesOnlyTheFileMeant)
{
    for (const bool oldFileSystem : {false, true}) {
        SCOPED_TRACE(oldFileSystem ? "without RENAME_NOREPLACE" : "with RENAME_NOREPLACE");
        std::optional<test::ScopedCall<decltype(SystemCalls::renameat2)>> old;
        if (oldFileSystem)
            old.emplace(&SystemCalls::renameat2, NoReplaceUnknown);
        TempDir dir;
        const std::string backup = dir / "A.$$$";

        test::WriteFile(backup, "the backup looked at");
        EXPECT_EQ(RemoveIfStill(FileRef::path(backup), IdentityOf(backup)), ClaimOutcome::Removed);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});

        test::WriteFile(backup, "the backup looked at");
        const FileIdentity meant = IdentityOf(backup);
        test::WriteFile(dir / "new", "a backup made since");
        ASSERT_EQ(::rename((dir / "new").c_str(), backup.c_str()), 0);
        EXPECT_EQ(RemoveIfStill(FileRef::path(backup), meant), ClaimOutcome::NotThatFile);
        EXPECT_EQ(test::ReadFile(backup), "a backup made since");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"A.$$$"});

        EXPECT_EQ(RemoveIfStill(FileRef::path(dir / "gone.$$$"), meant), ClaimOutcome::Failed);
    }
}

TEST(FileClaim, ClaimNamesAreKnownByTheirMark)
{
    EXPECT_TRUE(IsClaimName(".A.$$$.pelmark-claim-Xy12Ab"));
    EXPECT_FALSE(IsClaimName("A.$$$"));
    EXPECT_FALSE(IsClaimName(".A.$$$.pelmark-Xy12Ab"));  // a copy being made, not a claim
    EXPECT_FALSE(IsClaimName("pelmark-claim-"));
}

}  // namespace
}  // namespace pelmark
