#pragma once
// TForm3, the folder browser: drives as roots, each folder's sub-folders
// filled in when it is expanded.

#include "platform/Drives.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TForm3 : public QDialog {
    Q_OBJECT

public:
    TForm3(const pelmark::MountSource& mounts, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    bool FCancelled = false;
    std::string FChosenPath;

    void Button1Click();
    void Button2Click();
    void TreeView1Expanding(QTreeWidgetItem* node);

    // The node's folder: its texts from the root down, the drive's text
    // turned into its root; with a trailing "/".
    std::string folderPathOf(const QTreeWidgetItem* node) const;

    // Image indexes of the tree's icons.
    enum Image { ClosedFolder, OpenFolder, Floppy, Hard, Network, Cdrom, Ram };

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void FillFolderNode(QTreeWidgetItem* node);
    void showSelectedIcons(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    const pelmark::MountSource& mounts_;
    pelmark::DriveMap driveMap_;
    std::array<QIcon, 7> images_;
};
