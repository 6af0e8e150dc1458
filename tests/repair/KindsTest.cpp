// The kinds the program knows, in the order a table's findings are told,
// what each calls its backups, and the taking of a file beside its table.

#include "platform/Errors.h"
#include "platform/HostFiles.h"
#include "repair/kinds/CountKind.h"
#include "repair/kinds/Kinds.h"
#include "repair/kinds/MemoKind.h"

#include "support/ChildProcess.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelmark {
namespace {

TEST(Kinds, TheTablesOwnFirstThenWhatIsBesideIt)
{
    ASSERT_GE(AllKinds().size(), 2u);
    EXPECT_EQ(AllKinds()[0], &CountKind());
    EXPECT_EQ(AllKinds()[1], &MemoKind());
    EXPECT_EQ(&TablesOwnKind(), &CountKind());
    EXPECT_STREQ(CountKind().id(), "table");
    EXPECT_STREQ(MemoKind().id(), "memo");
}

// A backup's stem names what it is of: a memo file's own name, else a
// table's.
TEST(Kinds, BackupNamesAndTheStemsEachClaims)
{
    EXPECT_EQ(CountKind().backupNameFor("CLIENTS.DBF"), "CLIENTS.$$$");
    EXPECT_EQ(MemoKind().backupNameFor("CLIENTS.FPT"), "CLIENTS.FPT.$$$");
    const std::pair<const char*, bool> memoStems[] = {
        {"CLIENTS.FPT", true}, {"clients.dbt", true}, {"CLIENTS", false}, {"CLIENTS.DBF", false}, {"FPT", false},
    };
    for (const auto& [stem, claimed] : memoStems) {
        EXPECT_EQ(MemoKind().claimsBackupStem(stem), claimed) << stem;
        EXPECT_FALSE(CountKind().claimsBackupStem(stem)) << stem;
    }
}

TEST(Kinds, AFileBesideATableIsTakenWithIt)
{
    test::TempDir dir;
    test::WriteFile(dir / "T.DBF", test::DamagedTable());
    test::WriteFile(dir / "T.DBT", test::DBaseMemoFile(3));
    PosixHostFiles host;
    FileFinding memo = NewFinding(MemoKind(), dir / "T.DBT", dir / "T.DBF");
    EXPECT_EQ(memo.name, "T.DBT");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "T.DBT").c_str(), &st), 0);
    memo.identity = FileIdentity{st.st_dev, st.st_ino};

    const auto codeOfTaking = [&] {
        try {
            TakeBesideItsTable(host, FileRef::path(dir / "T.DBF"), memo);
        } catch (const EInOutError& e) {
            return e.errorCode();
        }
        return 0;
    };
    {
        const HeldFile held = TakeBesideItsTable(host, FileRef::path(dir / "T.DBF"), memo);
        EXPECT_TRUE(held.file && held.alongside);
        EXPECT_EQ(codeOfTaking(), io_code::kSharingViolation);  // ours is the only hold
    }
    EXPECT_EQ(codeOfTaking(), 0);
    {
        const test::ChildLock table(dir / "T.DBF", test::LockKind::FlockShared);
        EXPECT_EQ(codeOfTaking(), io_code::kSharingViolation);  // another program holds the table
    }
    test::WriteFile(dir / "new", test::DBaseMemoFile(3));
    ASSERT_EQ(::rename((dir / "new").c_str(), (dir / "T.DBT").c_str()), 0);
    EXPECT_EQ(codeOfTaking(), io_code::kSharingViolation);  // replaced since it was judged
}

}  // namespace
}  // namespace pelmark
