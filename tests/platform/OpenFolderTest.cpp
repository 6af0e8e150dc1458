#include "platform/OpenFolder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// A folder is opened by a path of any length, and a folder held open is
// known to be renamed or replaced: what the repair checks before the count
// is written.

namespace pelmark {
namespace {

using test::TempDir;

TEST(OpenFolder, PathsBeyondTheSystemsLimit)
{
    TempDir dir;
    std::string deep = dir.path();
    const std::string step(200, 'd');
    for (int i = 0; i < 30; ++i) {  // 6,000 bytes, past PATH_MAX
        const Fd parent = OpenFolder(deep);
        ASSERT_TRUE(parent.valid()) << i;
        ASSERT_EQ(::mkdirat(parent.get(), step.c_str(), 0755), 0);
        deep += "/" + step;
    }
    const Fd folder = OpenFolder(deep);
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(PathNamesFolder(deep, folder.get()));
    errno = 0;
    EXPECT_FALSE(OpenFolder(deep + "/none").valid());
    EXPECT_EQ(errno, ENOENT);
}

TEST(OpenFolder, AFolderRenamedOrReplacedIsNoLongerNamedByItsPath)
{
    TempDir dir;
    const std::string path = dir.makeDir("bases");
    const Fd folder = OpenFolder(path);
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(PathNamesFolder(path, folder.get()));
    EXPECT_EQ(FolderPathNow(folder.get()), path);

    ASSERT_EQ(::rename(path.c_str(), (dir / "moved").c_str()), 0);
    EXPECT_FALSE(PathNamesFolder(path, folder.get()));
    EXPECT_EQ(FolderPathNow(folder.get()), dir / "moved");
    dir.makeDir("bases");  // another folder, same name
    EXPECT_FALSE(PathNamesFolder(path, folder.get()));
}

TEST(OpenFolder, PartsOfAPath)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* leaf;
    };
    const Case cases[] = {
        {"/srv/base/T.DBF", "/srv/base/", "T.DBF"},
        {"T.DBF", "", "T.DBF"},
        {"/srv/base/", "/srv/base/", ""},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(LeafPart(c.path), c.leaf) << c.path;
    }
    EXPECT_EQ(AbsolutePath("/srv/x"), "/srv/x");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(AbsolutePath("x/T.DBF"), std::string(cwd) + "/x/T.DBF");
}

}  // namespace
}  // namespace pelmark
