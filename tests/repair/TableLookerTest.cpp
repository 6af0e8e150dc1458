// Looks taken when the walk asks: the start folder through a link the user
// named, every folder below it on its own name, never through a link.

#include "platform/HostFiles.h"
#include "repair/look/TableLooker.h"

#include "support/LookerWalk.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

TEST(TableLooker, LooksWhenAskedInTheWalksOrder)
{
    test::TempDir dir;
    const std::string bases = dir.makeDir("bases");
    dir.makeDir("bases/sub");
    dir.makeDir("elsewhere");
    test::WriteFile(bases + "/sub/D.DBF", test::DamagedTable());
    test::WriteFile(dir / "elsewhere/H.DBF", test::RepairedTable());
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (bases + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(bases.c_str(), (dir / "start").c_str()), 0);

    PosixHostFiles host;
    LookWhenAsked looker(host);
    const std::string start = dir / "start/";
    EXPECT_EQ(test::WalkThrough(looker, start, LookPolicy{}),
              (Lines{start, start + "sub/", start + "sub/D.DBF: damaged"}));
}

}  // namespace
}  // namespace pelmark
