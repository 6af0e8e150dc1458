// The window's start, and its folder browser's drive roots, with a network
// share mounted whose server never answers: a FUSE mount that nothing
// serves stands in for it. Neither may touch that mount, or it would hang
// for good. The mount lives in a mount namespace of this test's own, so
// nothing outside it ever sees the mount, whatever happens to the test.

#include "Unit1.h"
#include "Unit3.h"

#include "platform/Drives.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QTreeWidget>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kChildFlag = "--window-child";

// Child: the real window and browser over the real mount table. Prints
// what the browser offers and ends; the parent gives up on it if it hangs.
int WindowChild(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const pelmark::ProcMountSource mounts;
    char program[] = "pelmark";
    char* noArguments[] = {program, nullptr};
    TForm1 form1(1, noArguments, mounts);
    form1.show();
    QCoreApplication::processEvents();
    TForm3 form3(mounts, &form1);
    form3.show();
    QCoreApplication::processEvents();
    std::string roots;
    for (int i = 0; i < form3.TreeView1->topLevelItemCount(); ++i)
        roots += form3.TreeView1->topLevelItem(i)->toolTip(0).toStdString() + "\n";
    std::fputs(roots.c_str(), stdout);
    std::fflush(stdout);
    form3.hide();
    form1.hide();
    return 0;
}

class HungMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting takes root";
        fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse_ < 0)
            GTEST_SKIP() << "no /dev/fuse here: " << std::strerror(errno);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
        pelmark::test::Must(::chmod(dir_.path().c_str(), 0755), "chmod");
        point_ = dir_.makeDir("share");
        const std::string options = "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0";
        if (::mount("server:/bases", point_.c_str(), "fuse.sshfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            GTEST_SKIP() << "the kernel refuses a FUSE mount here: " << std::strerror(errno);
        mounted_ = true;
    }

    void TearDown() override
    {
        if (!mounted_)
            return;
        abortConnection();
        ::umount2(point_.c_str(), MNT_DETACH);
        ::close(fuse_);
    }

    // Ends whatever waits on the mount; the same as the server going away
    // for good.
    void abortConnection()
    {
        struct stat st {};
        // The parent folder's entry, not the mount: looking into the mount
        // would hang this process too.
        const std::string connections = "/sys/fs/fuse/connections";
        ::mount("fusectl", connections.c_str(), "fusectl", 0, nullptr);
        const std::string mountInfo = ReadMountInfoDevice();
        if (!mountInfo.empty()) {
            const int fd = ::open((connections + "/" + mountInfo + "/abort").c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, "1", 1);
                ::close(fd);
            }
        }
        (void)st;
    }

    // The minor number of the mount's device, from the kernel's table.
    std::string ReadMountInfoDevice() const
    {
        for (const pelmark::MountInfoLine& line :
             pelmark::ParseMountInfo(pelmark::test::ReadFile("/proc/self/mountinfo")))
            if (line.mountPoint == point_)
                return std::to_string(line.minor);
        return {};
    }

    pelmark::test::TempDir dir_;
    std::string point_;
    int fuse_ = -1;
    bool mounted_ = false;
};

TEST_F(HungMount, TheWindowAndTheBrowserStartAllTheSame)
{
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl("/proc/self/exe", "test_hung_mount", kChildFlag, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);

    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        abortConnection();  // a child stuck in the mount dies only now
        ::waitpid(pid, &status, 0);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);

    ASSERT_TRUE(ended) << "the window did not come up within 30 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The share is offered like any network drive; only a scan of it would
    // wait for its server.
    EXPECT_NE(shown.find(point_ + "\n"), std::string::npos) << shown;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0)
        return WindowChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
