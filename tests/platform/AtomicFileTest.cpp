#include "platform/AtomicFile.h"

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/OpenFolder.h"
#include "repair/format/NameMatch.h"

#include "support/CallTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace pelmark {
namespace {

TEST(AtomicFile, NothingReachesTheTargetBeforeCommit)
{
    test::TempDir dir;
    test::WriteFile(dir / "T.$$$", "old backup");
    {
        AtomicFile file(FileRef::path(dir / "T.$$$"));
        ASSERT_EQ(WriteAll(file.fd(), std::string_view("new backup")), 0);
        const std::string temporary = LeafPart(file.temporary().name);
        // Beside the target, hidden, and neither a table's nor a backup's name.
        EXPECT_EQ(temporary.rfind(".T.$$$.pelmark-", 0), 0u) << temporary;
        EXPECT_TRUE(IsAtomicFileTemporary(temporary));
        EXPECT_FALSE(MatchesMask(temporary, "*.DBF"));
        EXPECT_FALSE(MatchesMask(temporary, "*.$$$"));
        struct stat st {};
        ASSERT_EQ(::stat(file.temporary().name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(test::ReadFile(dir / "T.$$$"), "old backup");
        file.commit();
    }
    EXPECT_EQ(test::ReadFile(dir / "T.$$$"), "new backup");
    EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"T.$$$"});
}

// Every way out but commit() removes the temporary file and leaves the
// target as it was: an error, a failed rename, a flush that failed.
TEST(AtomicFile, EveryOtherWayOutLeavesNoTrace)
{
    test::TempDir dir;
    test::WriteFile(dir / "REPORT.TXT", "kept");
    try {
        AtomicFile file(FileRef::path(dir / "REPORT.TXT"));
        ASSERT_EQ(WriteAll(file.fd(), std::string_view("half")), 0);
        throw std::runtime_error("the caller gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"REPORT.TXT"});

    test::FailWith() = ENOSPC;
    {
        const test::ScopedCall rename(&SystemCalls::renameat, test::FailingRenameAt);
        AtomicFile file(FileRef::path(dir / "REPORT.TXT"));
        try {
            file.commit();
            ADD_FAILURE() << "the rename failed, and commit said nothing";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.errorCode(), 112);
        }
    }
    test::FailWith() = 0;
    EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"REPORT.TXT"});
    EXPECT_EQ(test::ReadFile(dir / "REPORT.TXT"), "kept");
}

// A link in the target's place is replaced, never written through; a name
// too long to carry the mark still gets a temporary file of its own.
TEST(AtomicFile, LinksAndLongNames)
{
    test::TempDir dir;
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "L.$$$").c_str()), 0);
    {
        AtomicFile file(FileRef::path(dir / "L.$$$"));
        file.commit();
    }
    EXPECT_FALSE(test::PathExists(dir / "elsewhere"));
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "L.$$$").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    const std::string longName = std::string(250, 'n') + ".DBF";
    AtomicFile file(FileRef::path(dir / longName));
    EXPECT_TRUE(IsAtomicFileTemporary(LeafPart(file.temporary().name)));
    file.commit();
    EXPECT_TRUE(test::PathExists(dir / longName));
}

}  // namespace
}  // namespace pelmark
