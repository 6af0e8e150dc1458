// A table's folder for the looks that need it: the walk's own listing when
// there is one, else one made once, when first asked for.

#include "platform/Errors.h"
#include "repair/look/Neighbours.h"
#include "repair/look/TableLook.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace pelmark {
namespace {

TEST(Neighbours, TheWalksListingOrOneOfItsOwn)
{
    test::TempDir dir;
    test::WriteFile(dir / "T.DBF", "x");
    test::WriteFile(dir / "t.fpt", "x");
    const LookPolicy policy;
    const auto walked = LookAtFolder(AT_FDCWD, dir.path(), dir.path() + "/", std::nullopt, FollowLink::Yes, policy);
    const std::string table = dir / "T.DBF";

    Neighbours fromTheWalk(walked.get(), table, policy);
    EXPECT_EQ(&fromTheWalk.folder(), walked.get());
    EXPECT_FALSE(fromTheWalk.companions().memoFilesOf("T.DBF").empty());

    Neighbours listedHere(nullptr, table, policy);
    const FolderLook& folder = listedHere.folder();
    EXPECT_EQ(&listedHere.folder(), &folder);  // listed once
    EXPECT_EQ(folder.entries.size(), walked->entries.size());
    EXPECT_FALSE(listedHere.companions().memoFilesOf("T.DBF").empty());

    const std::string gone = dir / "gone/T.DBF";
    Neighbours missing(nullptr, gone, policy);
    try {
        missing.folder();
        FAIL() << "a folder that is not there was listed";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.errorCode(), io_code::kFileNotFound);
    }
}

}  // namespace
}  // namespace pelmark
