/*
 * Tests RestoreFromBackup and DeleteBackup against a FaultyHost whose copy can be made to fail,
 * with renameat and renameat2 swapped in the system-call table to inject errors or a racing
 * rename. A restore starts from a ".$$$" path and finds the table with the same stem in any letter
 * case, or chooses its name when there is none. It puts the backup's bytes under that name and
 * removes the backup, and it reports Restored, NoFolder or NoBackup or throws RestoreError. Each
 * failure or refusal must leave the folder's names, the table and the backup unchanged. Links,
 * FIFOs, folders and hard-linked tables are never taken as backups or tables.
 */
#include "repair/journal/BackupRestore.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/FaultyHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

namespace pelmark {
namespace {

class RestoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // copyFailsWith is set per case to make the host's copy fail with a chosen code.
    test::FaultyHost host;
    std::string folder = dir.makeDir("data");

    // Comparing the whole set of names catches a temporary copy left behind, not only changes to
    // the two known files.
    void expectNothingChanged(const std::set<std::string>& namesBefore, const std::string& table,
                              const std::string& tableBytes, const std::string& backup)
    {
        EXPECT_EQ(test::NamesIn(folder), namesBefore);  // no copy in progress left behind
        EXPECT_EQ(test::ReadFile(table), tableBytes);
        EXPECT_EQ(test::ReadFile(backup), "backup bytes");
    }
};

// The value of a user attribute, or "" when there is none.
std::string UserAttribute(const std::string& path)
{
    // With 64 bytes, a longer value fails like a missing one and yields "".
    char value[64] = {};
    const ssize_t n = ::getxattr(path.c_str(), "user.pelmark-test", value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

// The table takes the backup's bytes and modification time, and keeps its
// own mode and attributes: the owner's latest choice (a chmod 600 after
// the repair) is not undone. Without a table, all comes from the backup.
TEST_F(RestoreTest, TablePresentIsReplacedByTheBackup)
{
    const std::string table = folder + "/CLIENTS.DBF", backup = folder + "/CLIENTS.$$$";
    test::WriteFile(table, "repaired table");
    test::WriteFile(backup, "backup bytes");
    test::Must(::chmod(table.c_str(), 0600), "chmod");
    test::Must(::chmod(backup.c_str(), 0640), "chmod");
    // False where the filesystem refuses user attributes, and then the attribute checks below are
    // skipped.
    const bool attributes = ::setxattr(table.c_str(), "user.pelmark-test", "table", 5, 0) == 0 &&
                            ::setxattr(backup.c_str(), "user.pelmark-test", "backup", 6, 0) == 0;
    // Both the access and modification times are set to 1000000000 seconds, so the check below
    // shows the table took the backup's modification time.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    test::Must(::utimensat(AT_FDCWD, backup.c_str(), old, 0), "utimensat");
    const RestoreResult r = RestoreFromBackup(host, backup);
    EXPECT_EQ(r.outcome, RestoreOutcome::Restored);
    EXPECT_EQ(r.tableName, "CLIENTS.DBF");
    EXPECT_EQ(test::ReadFile(table), "backup bytes");
    EXPECT_EQ(test::NamesIn(folder), std::set<std::string>{"CLIENTS.DBF"});
    struct stat st {};
    ::stat(table.c_str(), &st);
    // 0600 is the table's own mode, not the backup's 0640.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    if (attributes) {
        EXPECT_EQ(UserAttribute(table), "table");
    }

    // No table left: the backup's mode and attributes.
    test::WriteFile(backup, "backup bytes");
    test::Must(::chmod(backup.c_str(), 0640), "chmod");
    if (attributes)
        test::Must(::setxattr(backup.c_str(), "user.pelmark-test", "backup", 6, 0), "setxattr");
    // With the table removed, the second restore has to create it, and the mode 0640 then comes
    // from the backup.
    test::Must(::unlink(table.c_str()), "unlink");
    RestoreFromBackup(host, backup);
    ::stat(table.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (attributes) {
        EXPECT_EQ(UserAttribute(table), "backup");
    }
}

TEST_F(RestoreTest, TheTableIsFoundInAnyLetterCase)
{
    test::WriteFile(folder + "/Clients.DbF", "repaired table");
    test::WriteFile(folder + "/Clients.$$$", "backup bytes");
    // The name found on disk is reported and kept, and no second, differently cased name appears.
    EXPECT_EQ(RestoreFromBackup(host, folder + "/Clients.$$$").tableName, "Clients.DbF");
    EXPECT_EQ(test::NamesIn(folder), std::set<std::string>{"Clients.DbF"});
    EXPECT_EQ(test::ReadFile(folder + "/Clients.DbF"), "backup bytes");
}

TEST_F(RestoreTest, MissingTableGetsTheExtensionItsStemSuggests)
{
    // The extension's case follows the stem: an all-lowercase stem gets ".dbf", and any other
    // stem, digits-only included, gets ".DBF".
    const std::pair<const char*, const char*> cases[] = {
        {"orders", "orders.dbf"}, {"ORDERS", "ORDERS.DBF"}, {"Orders", "Orders.DBF"}, {"2024", "2024.DBF"}};
    for (const auto& [stem, table] : cases) {
        // Each stem gets its own folder, since "orders" and "ORDERS" would match each other's
        // tables regardless of case.
        const std::string own = dir.makeDir(std::string("case-") + stem);
        test::WriteFile(own + "/" + stem + ".$$$", "backup bytes");
        EXPECT_EQ(RestoreFromBackup(host, own + "/" + stem + ".$$$").tableName, table);
        EXPECT_EQ(test::ReadFile(own + "/" + table), "backup bytes");
        EXPECT_FALSE(test::PathExists(own + "/" + stem + ".$$$"));
    }
}

TEST_F(RestoreTest, FolderOrBackupGone)
{
    // A missing folder is reported as NoFolder, ahead of any backup lookup.
    EXPECT_EQ(RestoreFromBackup(host, dir / "gone/A.$$$").outcome, RestoreOutcome::NoFolder);
    EXPECT_EQ(RestoreFromBackup(host, folder + "/A.$$$").outcome, RestoreOutcome::NoBackup);
}

TEST_F(RestoreTest, LinesThatNameNoBackupAreLeftAlone)
{
    // Lines may come from a report file: only a regular ".$$$" file is a backup.
    test::WriteFile(folder + "/notes.txt", "keep me");
    test::WriteFile(folder + "/notes.DBF", "keep me too");
    dir.makeDir("data/dir.$$$");
    test::Must(::mkfifo((folder + "/pipe.$$$").c_str(), 0644), "mkfifo");
    // These are a wrong extension, a folder named ".$$$", a FIFO, and a folder path with no file
    // name; DeleteBackup must remove none of them.
    for (const std::string& line : {folder + "/notes.txt", folder + "/dir.$$$", folder + "/pipe.$$$", folder + "/"}) {
        EXPECT_EQ(RestoreFromBackup(host, line).outcome, RestoreOutcome::NoBackup) << line;
        DeleteBackup(host, line);
    }
    EXPECT_EQ(test::ReadFile(folder + "/notes.txt"), "keep me");
    EXPECT_EQ(test::ReadFile(folder + "/notes.DBF"), "keep me too");
    EXPECT_TRUE(test::PathExists(folder + "/dir.$$$"));
    EXPECT_TRUE(test::PathExists(folder + "/pipe.$$$"));
}

// A fault is one injected failure: copyCode is the host copy's error (0 for none), renameErrno is
// renameat's (0 for none), locked means a child holds a shared flock on the table, and reason is
// the substring the error text must contain.
struct RestoreFault {
    const char* what;
    int copyCode;
    int renameErrno;
    bool locked;
    const char* reason;
};

void PrintTo(const RestoreFault& f, std::ostream* os)
{
    *os << f.what;
}

class RestoreFailure : public RestoreTest, public ::testing::WithParamInterface<RestoreFault> {};

TEST_P(RestoreFailure, LosesNothing)
{
    const RestoreFault& f = GetParam();
    const std::string table = folder + "/T.DBF", backup = folder + "/T.$$$";
    test::WriteFile(table, "repaired table");
    test::WriteFile(backup, "backup bytes");
    const auto before = test::NamesIn(folder);
    host.copyFailsWith = f.copyCode;
    // FailingRenameAt reads this shared setting, and ScopedCall installs it in place of renameat
    // until the scope ends.
    test::FailWith() = f.renameErrno;
    const test::ScopedCall rename(&SystemCalls::renameat, test::FailingRenameAt);
    std::unique_ptr<test::ChildLock> lock;
    if (f.locked)
        lock = std::make_unique<test::ChildLock>(table, test::LockKind::FlockShared);
    try {
        RestoreFromBackup(host, backup);
        FAIL();
    } catch (const RestoreError& e) {
        EXPECT_NE(e.text().find(f.reason), std::string::npos) << e.text();
        EXPECT_NE(e.text().find(folder), std::string::npos) << e.text();
    }
    // Cleared so the injected rename error does not carry into later calls.
    test::FailWith() = 0;
    expectNothingChanged(before, table, "repaired table", backup);
}

// Names that would put the wrong bytes in the wrong place, or in more
// places than one, are refused before anything is touched.
TEST_F(RestoreTest, RefusesWhatWouldLoseOrMixUpData)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> make;
        const char* reason;
    };
    // The three ways a table is refused are two names that differ only in case, a table that is a
    // symlink to a file outside the folder, and a table with a second hard link outside it.
    const std::vector<Case> cases = {
        {"two tables share the backup",
         [](const std::string& f) {
             test::WriteFile(f + "/T.DBF", "repaired table");
             test::WriteFile(f + "/t.dbf", "another table");
         },
         "несколько баз данных (T.DBF, t.dbf)"},
        {"the table is a link",
         [](const std::string& f) {
             test::WriteFile(f + "/../elsewhere", "someone's file");
             test::Must(::symlink("../elsewhere", (f + "/T.DBF").c_str()), "symlink");
         },
         "не является обычным файлом"},
        {"the table has another name",
         [](const std::string& f) {
             test::WriteFile(f + "/T.DBF", "repaired table");
             test::Must(::link((f + "/T.DBF").c_str(), (f + "/../other-name").c_str()), "link");
         },
         "жёсткие ссылки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir own;
        const std::string f = own.makeDir("data");
        c.make(f);
        test::WriteFile(f + "/T.$$$", "backup bytes");
        const auto before = test::NamesIn(f);
        // The outside file's content is captured, so a restore that wrote through the link would
        // show.
        const std::string outside = test::PathExists(own / "elsewhere") ? test::ReadFile(own / "elsewhere") : "";
        try {
            RestoreFromBackup(host, f + "/T.$$$");
            ADD_FAILURE() << "restored";
        } catch (const RestoreError& e) {
            EXPECT_NE(e.text().find(c.reason), std::string::npos) << e.text();
        }
        EXPECT_EQ(test::NamesIn(f), before);
        EXPECT_EQ(test::ReadFile(f + "/T.$$$"), "backup bytes");
        if (!outside.empty()) {
            EXPECT_EQ(test::ReadFile(own / "elsewhere"), outside);
        }
    }
}

TEST_F(RestoreTest, ALinkNamedLikeABackupIsNone)
{
    test::WriteFile(dir / "secret", "not a backup");
    test::Must(::symlink((dir / "secret").c_str(), (folder + "/T.$$$").c_str()), "symlink");
    // A symlink named like a backup is no backup.
    EXPECT_EQ(RestoreFromBackup(host, folder + "/T.$$$").outcome, RestoreOutcome::NoBackup);
    DeleteBackup(host, folder + "/T.$$$");
    // DeleteBackup must not remove or change the link's target, and no table may be created.
    EXPECT_EQ(test::ReadFile(dir / "secret"), "not a backup");
    EXPECT_FALSE(test::PathExists(folder + "/T.DBF"));
}

// The backup of a table named ".dbf", a name as long as a name may be, and
// a folder deeper than a path may be long are restored like any other.
TEST_F(RestoreTest, OddNamesAndDeepFolders)
{
    test::WriteFile(folder + "/.$$$", "backup bytes");
    // An empty stem gets ".DBF".
    EXPECT_EQ(RestoreFromBackup(host, folder + "/.$$$").tableName, ".DBF");
    EXPECT_EQ(test::ReadFile(folder + "/.DBF"), "backup bytes");
    test::WriteFile(folder + "/.$$$", "again");
    DeleteBackup(host, folder + "/.$$$");
    EXPECT_FALSE(test::PathExists(folder + "/.$$$"));

    // The stem plus a four-character ".DBF" or ".$$$" gives a name of exactly NAME_MAX bytes.
    const std::string stem(NAME_MAX - 4, 'L');
    test::WriteFile(folder + "/" + stem + ".DBF", "repaired table");
    test::WriteFile(folder + "/" + stem + ".$$$", "backup bytes");
    EXPECT_EQ(RestoreFromBackup(host, folder + "/" + stem + ".$$$").outcome, RestoreOutcome::Restored);
    EXPECT_EQ(test::ReadFile(folder + "/" + stem + ".DBF"), "backup bytes");

    // Made a level at a time, as the path is too long for one call.
    std::string deep = folder;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string level(200, 'd');
    // Each level adds 201 bytes to the path, and the loop stops once it passes PATH_MAX + 100.
    // Levels are made through descriptors because one call with the full path would be too long.
    while (deep.size() <= PATH_MAX + 100) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        deep += "/" + level;
    }
    const int table = ::openat(fd, "T.$$$", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(table, "deep backup", 11), 11);
    ::close(table);
    EXPECT_EQ(RestoreFromBackup(host, deep + "/T.$$$").outcome, RestoreOutcome::Restored);
    struct stat st {};
    // The check goes through the deepest descriptor, since the path string is too long for stat.
    EXPECT_EQ(::fstatat(fd, "T.DBF", &st, 0), 0);
    EXPECT_EQ(st.st_size, 11);
    EXPECT_NE(::fstatat(fd, "T.$$$", &st, 0), 0);
    ::close(fd);
}

// Run as root over another user's table: the table comes back as its
// owner's, so the owner's program can open it again.
TEST_F(RestoreTest, TheTableKeepsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner takes root";
    test::WriteFile(folder + "/T.DBF", "repaired table");
    test::WriteFile(folder + "/T.$$$", "backup bytes");
    // Table and backup get different owners and modes, and the restored table must keep the
    // table's owner, group and mode 0660.
    test::Must(::chown((folder + "/T.DBF").c_str(), 1234, 1234), "chown");
    test::Must(::chmod((folder + "/T.DBF").c_str(), 0660), "chmod");
    test::Must(::chown((folder + "/T.$$$").c_str(), 4321, 4321), "chown");
    test::Must(::chmod((folder + "/T.$$$").c_str(), 0600), "chmod");
    RestoreFromBackup(host, folder + "/T.$$$");
    struct stat st {};
    ::stat((folder + "/T.DBF").c_str(), &st);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 1234u);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// Another program's backup, renamed into place right before the claim: the
// program that made it renames a new file over the old name, as a second
// repair does.
std::string g_racingBackup;
// This stands in for renameat2. On its first call only, it renames a new file over the backup's
// name and clears the global so later calls just pass through to the real call.
int RenameAfterANewBackup(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (!g_racingBackup.empty()) {
        const std::string made = g_racingBackup + ".new";
        test::WriteFile(made, "a new backup");
        test::Must(::rename(made.c_str(), g_racingBackup.c_str()), "rename");
        g_racingBackup.clear();
    }
    return RealSystemCalls().renameat2(fromDir, from, toDir, to, flags);
}

// A restore or a deletion removes only the backup it opened: one another
// program made meanwhile, under the same name, stays there, named.
TEST_F(RestoreTest, ANewBackupMadeMeanwhileIsKept)
{
    const std::string table = folder + "/T.DBF", backup = folder + "/T.$$$";
    // The race fires right before the restore or deletion makes its renameat2 call.
    const test::ScopedCall claim(&SystemCalls::renameat2, RenameAfterANewBackup);

    test::WriteFile(table, "repaired table");
    test::WriteFile(backup, "backup bytes");
    g_racingBackup = backup;
    EXPECT_EQ(RestoreFromBackup(host, backup).outcome, RestoreOutcome::Restored);
    EXPECT_EQ(test::ReadFile(table), "backup bytes");
    // The file renamed in meanwhile stays under the backup name, and the restore used only the
    // bytes it had opened.
    EXPECT_EQ(test::ReadFile(backup), "a new backup");
    EXPECT_EQ(test::NamesIn(folder), (std::set<std::string>{"T.DBF", "T.$$$"}));  // no claim left

    test::WriteFile(backup, "backup bytes");
    g_racingBackup = backup;
    // With a new file under the name, DeleteBackup removes nothing and returns nullopt. With no
    // race, as below, it returns a value.
    EXPECT_EQ(DeleteBackup(host, backup), std::nullopt);
    EXPECT_EQ(test::ReadFile(backup), "a new backup");
    EXPECT_EQ(test::NamesIn(folder), (std::set<std::string>{"T.DBF", "T.$$$"}));

    // Nothing racing: the backup goes, and so does its claim.
    EXPECT_NE(DeleteBackup(host, backup), std::nullopt);
    EXPECT_EQ(test::NamesIn(folder), std::set<std::string>{"T.DBF"});
}

// The faults are a copy failing with 112, reported as "I/O error 112", renameat failing with
// EACCES, reported as "File access denied", and a lock held elsewhere, reported as "I/O error 32".
INSTANTIATE_TEST_SUITE_P(Cases, RestoreFailure,
                         ::testing::Values(RestoreFault{"disk full", 112, 0, false, "I/O error 112"},
                                           RestoreFault{"rename refused", 0, EACCES, false, "File access denied"},
                                           RestoreFault{"table in use", 0, 0, true, "I/O error 32"}));

}  // namespace
}  // namespace pelmark
