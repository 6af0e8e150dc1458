// The folder browser when a listing fails midway (an I/O error on a bad
// disk): the failure is shown and the tree keeps working. Runs with the
// fault shim preloaded, armed only around the expansion.

#include "Unit3.h"

#include "support/FakeMounts.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"

#include <QTreeWidget>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace pelmark {
namespace {

class BrowserFaults : public test::WindowTest {};

TEST_F(BrowserFaults, AListingThatFailsMidwayLeavesTheTreeWorking)
{
    auto arm = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "pelmark_fault_arm"));
    auto disarm = reinterpret_cast<long (*)()>(::dlsym(RTLD_DEFAULT, "pelmark_fault_disarm"));
    if (arm == nullptr || disarm == nullptr)
        GTEST_SKIP() << "the fault shim is not preloaded";

    test::TempDir dir;
    test::FakeMounts mounts;
    test::ScriptedMessages messages;
    const std::string drive = dir.makeDir("drive");
    for (const char* name : {"a", "b", "c"})
        dir.makeDir(std::string("drive/") + name);
    mounts.add(drive);  // D:
    TForm3 form(mounts);
    form.show();
    QTreeWidgetItem* d = form.TreeView1->topLevelItem(1);
    ASSERT_EQ(d->text(0), "D:");

    arm();  // the drive's first read of entries comes, the next one fails
    d->setExpanded(true);
    disarm();

    EXPECT_TRUE(form.TreeView1->updatesEnabled());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, test::RecordedBox::Error);
    EXPECT_EQ(messages.shown[0].text, "I/O error 1117.");

    d->setExpanded(false);
    d->setExpanded(true);  // tried again, it works
    EXPECT_EQ(d->childCount(), 3);
    form.close();
}

}  // namespace
}  // namespace pelmark
