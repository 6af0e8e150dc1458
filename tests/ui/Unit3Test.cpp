/*
 * Tests the folder browser window, which shows mounted drives as roots and fills each folder's
 * children only when it is expanded. The tests expand folders, select one and press the choose
 * button, which sets a path ending in a slash and hides the window. The last test opens the
 * browser from the main window's choose button and covers cancel, choose and the close box. There,
 * choosing a folder sets the main window's scan path and starts a scan whose result comes back as
 * a message box.
 */
#include "Unit1.h"
#include "Unit3.h"

#include "support/FakeMounts.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "support/WindowTest.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace pelmark {
namespace {

// Each test gets a fresh temporary folder, a fake mount table with that folder mounted as a drive
// in SetUp, and scripted message boxes that record every box shown.
class FolderBrowserTest : public test::WindowTest {
protected:
    test::TempDir dir;
    test::FakeMounts mounts;
    test::ScriptedMessages messages;
    // Initialised from dir during member construction, so dir must stay declared above this
    // member.
    std::string drive = dir.makeDir("drive");  // D:

    void SetUp() override { mounts.add(drive); }

    // Sorted so that comparisons do not depend on the order in which the browser listed the
    // folders.
    static std::vector<std::string> Texts(const QTreeWidgetItem* node)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts.push_back(node->child(i)->text(0).toStdString());
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // Returns the first direct child with this exact text, or nullptr; callers dereference the
    // result at once, so a missing name crashes the test rather than failing it.
    static QTreeWidgetItem* Child(QTreeWidgetItem* node, const std::string& text)
    {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0).toStdString() == text)
                return node->child(i);
        return nullptr;
    }
    // Counts a button as shown when the policy forces an indicator or children already exist, so a
    // lazy node that has not been expanded yet still counts.
    static bool ShowsExpandButton(const QTreeWidgetItem* node)
    {
        return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || node->childCount() > 0;
    }
};

TEST_F(FolderBrowserTest, DrivesAsRootsInLetterOrder)
{
    mounts.add("/x-cd", "iso9660", true);       // E:
    mounts.add("/x-net", "cifs", false);        // F:
    mounts.add("/x-ram", "tmpfs", false);       // G:
    TForm3 form(mounts);
    form.show();
    std::vector<std::string> roots;
    for (int i = 0; i < form.TreeView1->topLevelItemCount(); ++i)
        roots.push_back(form.TreeView1->topLevelItem(i)->text(0).toStdString());
    // Of the three mounts added here, only the cifs one appears, as F:; the iso9660 and tmpfs
    // mounts are not listed.
    EXPECT_EQ(roots, (std::vector<std::string>{"C:", "D:", "F:"}));
    // Index 1 is D:, with C: at index 0; its tooltip holds the real mounted path.
    QTreeWidgetItem* d = form.TreeView1->topLevelItem(1);
    EXPECT_EQ(d->toolTip(0).toStdString(), drive);
    EXPECT_TRUE(ShowsExpandButton(d));
    EXPECT_EQ(d->childCount(), 0);  // filled only when expanded
    // A screen reader names the tree and its one column, not "1".
    EXPECT_EQ(form.TreeView1->accessibleName(), QString::fromUtf8("Папки"));
    EXPECT_EQ(form.TreeView1->headerItem()->text(0), QString::fromUtf8("Папки"));
    form.close();
}

TEST_F(FolderBrowserTest, ExpandingListsVisibleFoldersWithTheirMarks)
{
    dir.makeDir("drive/DATA/2008");
    dir.makeDir("drive/EMPTY");
    dir.makeDir("drive/.hidden/inner");
    dir.makeDir("drive/ONLYFILES");
    test::WriteFile(drive + "/ONLYFILES/a.dbf", "x");
    test::WriteFile(drive + "/file.dbf", "x");
    dir.makeDir("drive/DATA/.secret");  // hidden: gives DATA no mark of its own
    dir.makeDir("drive/HIDDENONLY/.x");
    TForm3 form(mounts);
    form.show();
    QTreeWidgetItem* d = form.TreeView1->topLevelItem(1);
    d->setExpanded(true);
    EXPECT_EQ(Texts(d), (std::vector<std::string>{"DATA", "EMPTY", "HIDDENONLY", "ONLYFILES"}));
    // DATA has a visible subfolder, so it gets a button; HIDDENONLY holds only a hidden folder and
    // ONLYFILES holds only a file, so neither does.
    EXPECT_TRUE(ShowsExpandButton(Child(d, "DATA")));
    EXPECT_FALSE(ShowsExpandButton(Child(d, "EMPTY")));
    EXPECT_FALSE(ShowsExpandButton(Child(d, "ONLYFILES")));
    EXPECT_FALSE(ShowsExpandButton(Child(d, "HIDDENONLY")));

    QTreeWidgetItem* data = Child(d, "DATA");
    data->setExpanded(true);
    EXPECT_EQ(Texts(data), std::vector<std::string>{"2008"});
    // A folder made meanwhile shows up on the next expansion.
    dir.makeDir("drive/DATA/2009");
    // Collapsing and expanding again makes the browser read the folder afresh, which is why 2009
    // appears.
    data->setExpanded(false);
    data->setExpanded(true);
    EXPECT_EQ(Texts(data), (std::vector<std::string>{"2008", "2009"}));
    form.close();
}

TEST_F(FolderBrowserTest, ExpandingAFolderOfFilesRemovesItsButton)
{
    // The drive holds only a file, so expanding it finds no folders and its forced indicator goes
    // away.
    test::WriteFile(drive + "/a.dbf", "x");
    TForm3 form(mounts);
    form.show();
    QTreeWidgetItem* d = form.TreeView1->topLevelItem(1);
    d->setExpanded(true);
    EXPECT_EQ(d->childCount(), 0);
    EXPECT_FALSE(ShowsExpandButton(d));
    form.close();
}

TEST_F(FolderBrowserTest, ChoosingGivesPathsWithATrailingSlash)
{
    dir.makeDir("drive/DATA/2008");
    TForm3 form(mounts);
    form.show();
    QTreeWidgetItem* d = form.TreeView1->topLevelItem(1);

    form.Button1->click();  // nothing selected: nothing chosen, still open
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.FChosenPath.empty());

    form.TreeView1->setCurrentItem(d);
    form.Button1->click();
    // The chosen path is the drive's real path, as shown in its tooltip, plus a trailing slash.
    EXPECT_EQ(form.FChosenPath, drive + "/");
    EXPECT_FALSE(form.FCancelled);
    EXPECT_FALSE(form.isVisible());

    form.show();
    d = form.TreeView1->topLevelItem(1);
    d->setExpanded(true);
    Child(d, "DATA")->setExpanded(true);
    QTreeWidgetItem* year = Child(Child(d, "DATA"), "2008");
    form.TreeView1->setCurrentItem(year);
    form.Button1->click();
    EXPECT_EQ(form.FChosenPath, drive + "/DATA/2008/");

    // An edited text goes into the path as it stands.
    form.show();
    d = form.TreeView1->topLevelItem(1);
    d->setExpanded(true);
    Child(d, "DATA")->setText(0, "RENAMED");
    form.TreeView1->setCurrentItem(Child(d, "RENAMED"));
    form.Button1->click();
    EXPECT_EQ(form.FChosenPath, drive + "/RENAMED/");
}

TEST_F(FolderBrowserTest, CancelAndChooseFromTheMainWindow)
{
    const std::string bases = dir.makeDir("drive/BASES");
    test::WriteFile(bases + "/T.DBF", "x");
    // A writable array is used because argv needs char pointers, not a string literal.
    char program[8] = "pelmark";
    char* argv[2] = {program, nullptr};
    TForm1 main(1, argv, mounts);
    main.state().FScanPath = "/kept/";

    // The zero-delay timer fires inside the modal browser's own event loop, finds that browser as
    // the active modal widget and acts on it. click() returns only after the browser has closed.
    auto pressChoose = [&](std::function<void(TForm3&)> inside) {
        QTimer::singleShot(0, [&] {
            if (auto* browser = qobject_cast<TForm3*>(QApplication::activeModalWidget()))
                inside(*browser);
        });
        main.Button2->click();
    };
    // Cancel leaves the earlier scan path alone and shows no message.
    pressChoose([](TForm3& browser) { browser.Button2->click(); });
    EXPECT_EQ(main.state().FScanPath, "/kept/");
    EXPECT_TRUE(messages.shown.empty());

    pressChoose([&](TForm3& browser) {
        QTreeWidgetItem* d = browser.TreeView1->topLevelItem(1);
        d->setExpanded(true);
        browser.TreeView1->setCurrentItem(Child(d, "BASES"));
        browser.Button1->click();
    });
    // Choosing BASES stores its path with a slash and scans it: one table is checked and one
    // completion box is shown.
    EXPECT_EQ(main.state().FScanPath, bases + "/");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Проверка баз в пути: " + bases + "/ завершёна!");
    EXPECT_EQ(main.state().FCheckedCount, 1);

    // The close box: nothing chosen, and the empty path scans nothing.
    pressChoose([](TForm3& browser) { browser.close(); });
    EXPECT_EQ(main.state().FScanPath, "");
    EXPECT_EQ(messages.shown.size(), 1u);
}

}  // namespace
}  // namespace pelmark
