// Tables that clients hold open through a real Samba server: a private
// smbd on a free port of 127.0.0.1, a share on a folder of the test's own,
// and a real SMB 3 client (impacket) holding the table in each way xBase
// programs do. pelmark-check on the server's folder refuses to write it, and
// repairs it once the client lets go; a client that appends after a refused
// repair leaves a healthy table. Run as root, in a mount namespace of its
// own where the server's configuration is the system's, so that smbstatus
// names the client.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"

#include "support/ChildProcess.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace pelmark::test {
namespace {

constexpr const char* kSmbd = "/usr/sbin/smbd";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kPassword = "pelmark-test";
constexpr const char* kSystemConf = "/etc/samba/smb.conf";

std::string ClientScript()
{
    return std::string(PELMARK_SOURCE_DIR) + "/tests/check/smb_hold_table.py";
}

// 0 when the command ran and exited 0.
int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool Answers(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// The client, a process of its own: "held" once it holds the table.
class SmbClient {
public:
    SmbClient(int port, const std::string& mode)
    {
        int in[2], out[2];
        Must(::pipe(in), "pipe");
        Must(::pipe(out), "pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            const std::string script = ClientScript(), portText = std::to_string(port);
            ::execl(kPython, kPython, script.c_str(), portText.c_str(), "root", kPassword, "bases", "T.DBF",
                    mode.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = ::fdopen(out[0], "r");
    }
    ~SmbClient() { close(); }

    std::string line()
    {
        char buffer[256] = {};
        if (out_ == nullptr || std::fgets(buffer, sizeof buffer, out_) == nullptr)
            return {};
        std::string text(buffer);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    void say(const std::string& text) { ASSERT_EQ(::write(in_, text.data(), text.size()), ssize_t(text.size())); }
    // Lets go of the table and ends; its exit status.
    int close()
    {
        if (pid_ < 0)
            return 0;
        ::close(in_);
        std::fclose(out_);
        out_ = nullptr;
        const int status = WaitForChild(pid_);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    std::FILE* out_ = nullptr;
};

class Samba : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;
    std::string share, table;
    int port = 0;
    pid_t smbd = -1;
    bool confMounted = false;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a Samba server of the test's own takes root";
        if (::access(kSmbd, X_OK) != 0)
            GTEST_SKIP() << "smbd is not installed";
        if (Shell(std::string(kPython) + " -c 'import impacket' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-impacket is not installed";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
        Must(::chmod(dir.path().c_str(), 0755), "chmod");
        share = dir.makeDir("share");
        table = share + "/T.DBF";
        for (const char* folder : {"lock", "state", "cache", "pid", "private", "ncalrpc", "log"})
            dir.makeDir(folder);
        port = FreePort();
        const std::string conf = writeConfiguration();
        if (Shell("(echo " + std::string(kPassword) + "; echo " + kPassword + ") | smbpasswd -c " + conf +
                " -s -a root >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "smbpasswd could not add the test's user";
        // smbstatus, called by pelmark-check by its path, reads the system's
        // configuration: here, in this namespace alone, it is the server's.
        if (::access(kSystemConf, F_OK) != 0 || ::mount(conf.c_str(), kSystemConf, nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "the server's configuration cannot stand in for " << kSystemConf;
        confMounted = true;
        startServer(conf);
    }

    void TearDown() override
    {
        if (smbd > 0) {
            ::kill(-smbd, SIGTERM);
            WaitForChild(smbd);
        }
        if (confMounted)
            ::umount2(kSystemConf, MNT_DETACH);
    }

    std::string writeConfiguration()
    {
        const std::string conf = dir / "smb.conf";
        std::ofstream out(conf);
        const std::string root = dir.path();
        out << "[global]\n"
            << "  server role = standalone server\n"
            << "  smb ports = " << port << "\n"
            << "  interfaces = 127.0.0.1\n  bind interfaces only = yes\n"
            << "  lock directory = " << root << "/lock\n  state directory = " << root << "/state\n"
            << "  cache directory = " << root << "/cache\n  pid directory = " << root << "/pid\n"
            << "  private dir = " << root << "/private\n  ncalrpc dir = " << root << "/ncalrpc\n"
            << "  log file = " << root << "/log/log.%m\n"
            << "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n  disable spoolss = yes\n"
            << "[bases]\n  path = " << share << "\n  read only = no\n";
        return conf;
    }

    void startServer(const std::string& conf)
    {
        smbd = ::fork();
        if (smbd == 0) {
            ::setpgid(0, 0);
            ::execl(kSmbd, kSmbd, "-F", "--no-process-group", "-s", conf.c_str(), "-d", "0",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Answers(port)) {
            if (std::chrono::steady_clock::now() > until)
                GTEST_SKIP() << "smbd did not answer on port " << port;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    CheckOutput check(std::vector<std::string> args)
    {
        args.push_back(share);
        return RunCheck({std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
    }
};

const char* const kModes[] = {"shared", "exclusive", "batch", "lease", "record_lock", "table_lock"};

TEST_F(Samba, NoWayAClientHoldsATableLetsARepairWriteIt)
{
    const std::string damaged = TableBytes(Layout(12, 10));
    const std::string inUse = JudgedLine(table, 12, 10, kRepairable) +
                              ", открыта другой программой: 127.0.0.1, пользователь root (по сети)";
    for (const char* mode : kModes) {
        SCOPED_TRACE(mode);
        WriteFile(table, damaged);
        SmbClient client(port, mode);
        ASSERT_EQ(client.line(), "held");

        const CheckOutput report = check({});
        EXPECT_EQ(Lines(report.out).front(), inUse);
        const CheckOutput refused = check({"--json", "--repair", "--yes"});
        EXPECT_EQ(refused.status, 4) << refused.out;
        const auto line = ParseFlatObject(Lines(refused.out).front());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->at("error_code"), "in_use");
        EXPECT_EQ(line->at("in_use"), "true");
        EXPECT_EQ(ReadFile(table), damaged);
        EXPECT_EQ(NamesIn(share), std::set<std::string>{"T.DBF"});
        EXPECT_FALSE(PathExists(reports / "REPORT.TXT"));

        ASSERT_EQ(client.close(), 0);
        const CheckOutput repaired = check({"--repair", "--yes"});
        EXPECT_EQ(repaired.status, 1) << repaired.out;
        EXPECT_EQ(CountIn(ReadFile(table)), 10u);
        EXPECT_EQ(ReadFile(share + "/T.$$$"), damaged);
        ::unlink((share + "/T.$$$").c_str());
        ::unlink((reports / "REPORT.TXT").c_str());
    }
}

// The client trusts the count it read when it opened the table: an append
// by it after a repair under it would write its own count over the repaired
// one. Refused, the table ends as the client leaves it: healthy.
TEST_F(Samba, AClientsAppendAfterARefusedRepairLeavesAHealthyTable)
{
    WriteFile(table, TableBytes(Layout(12, 10)));
    SmbClient client(port, "shared");
    ASSERT_EQ(client.line(), "held");
    EXPECT_EQ(check({"--repair", "--yes"}).status, 4);
    client.say("append\n");
    ASSERT_EQ(client.line(), "appended");
    ASSERT_EQ(client.close(), 0);

    const CheckOutput after = check({});
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(CountIn(ReadFile(table)), 13u);
}

}  // namespace
}  // namespace pelmark::test
