#include "repair/BackupRestore.h"

#include "support/ChildProcess.h"
#include "support/FaultyHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

namespace pelmark {
namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class RestoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FaultyHost host;
    std::string folder = dir.makeDir("data");

    void expectNothingChanged(const std::vector<std::string>& namesBefore, const std::string& table,
                              const std::string& tableBytes, const std::string& backup)
    {
        EXPECT_EQ(Names(folder), namesBefore);  // no copy in progress left behind
        EXPECT_EQ(test::ReadFile(table), tableBytes);
        EXPECT_EQ(test::ReadFile(backup), "backup bytes");
    }
};

TEST_F(RestoreTest, TablePresentIsReplacedByTheBackup)
{
    test::WriteFile(folder + "/CLIENTS.DBF", "repaired table");
    test::WriteFile(folder + "/CLIENTS.$$$", "backup bytes");
    ::chmod((folder + "/CLIENTS.$$$").c_str(), 0640);
    const RestoreResult r = RestoreFromBackup(host, folder + "/CLIENTS.$$$");
    EXPECT_EQ(r.outcome, RestoreOutcome::Restored);
    EXPECT_EQ(r.tableName, "CLIENTS.DBF");
    EXPECT_EQ(test::ReadFile(folder + "/CLIENTS.DBF"), "backup bytes");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"CLIENTS.DBF"});
    struct stat st {};
    ::stat((folder + "/CLIENTS.DBF").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RestoreTest, TheTableIsFoundInAnyLetterCase)
{
    test::WriteFile(folder + "/Clients.DbF", "repaired table");
    test::WriteFile(folder + "/Clients.$$$", "backup bytes");
    EXPECT_EQ(RestoreFromBackup(host, folder + "/Clients.$$$").tableName, "Clients.DbF");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"Clients.DbF"});
    EXPECT_EQ(test::ReadFile(folder + "/Clients.DbF"), "backup bytes");
}

TEST_F(RestoreTest, MissingTableGetsTheExtensionItsStemSuggests)
{
    const std::pair<const char*, const char*> cases[] = {
        {"orders", "orders.dbf"}, {"ORDERS", "ORDERS.DBF"}, {"Orders", "Orders.DBF"}, {"2024", "2024.DBF"}};
    for (const auto& [stem, table] : cases) {
        const std::string own = dir.makeDir(std::string("case-") + stem);
        test::WriteFile(own + "/" + stem + ".$$$", "backup bytes");
        EXPECT_EQ(RestoreFromBackup(host, own + "/" + stem + ".$$$").tableName, table);
        EXPECT_EQ(test::ReadFile(own + "/" + table), "backup bytes");
        EXPECT_FALSE(test::PathExists(own + "/" + stem + ".$$$"));
    }
}

TEST_F(RestoreTest, FolderOrBackupGone)
{
    EXPECT_EQ(RestoreFromBackup(host, dir / "gone/A.$$$").outcome, RestoreOutcome::NoFolder);
    EXPECT_EQ(RestoreFromBackup(host, folder + "/A.$$$").outcome, RestoreOutcome::NoBackup);
}

TEST_F(RestoreTest, LinesThatNameNoBackupAreLeftAlone)
{
    // Lines may come from a report file: only a regular ".$$$" file is a backup.
    test::WriteFile(folder + "/notes.txt", "keep me");
    test::WriteFile(folder + "/notes.DBF", "keep me too");
    dir.makeDir("data/dir.$$$");
    ::mkfifo((folder + "/pipe.$$$").c_str(), 0644);
    for (const std::string& line : {folder + "/notes.txt", folder + "/dir.$$$", folder + "/pipe.$$$", folder + "/"}) {
        EXPECT_EQ(RestoreFromBackup(host, line).outcome, RestoreOutcome::NoBackup) << line;
        DeleteBackup(host, line);
    }
    EXPECT_EQ(test::ReadFile(folder + "/notes.txt"), "keep me");
    EXPECT_EQ(test::ReadFile(folder + "/notes.DBF"), "keep me too");
    EXPECT_TRUE(test::PathExists(folder + "/dir.$$$"));
    EXPECT_TRUE(test::PathExists(folder + "/pipe.$$$"));
}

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
    const auto before = Names(folder);
    host.copyFailsWith = f.copyCode;
    host.renameFailsWith = f.renameErrno;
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
    expectNothingChanged(before, table, "repaired table", backup);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreFailure,
                         ::testing::Values(RestoreFault{"disk full", 112, 0, false, "I/O error 112"},
                                           RestoreFault{"rename refused", 0, EACCES, false, "File access denied"},
                                           RestoreFault{"table in use", 0, 0, true, "I/O error 32"}));

}  // namespace
}  // namespace pelmark
