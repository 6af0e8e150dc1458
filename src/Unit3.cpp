/*
 * Builds a modal folder picker whose roots are the removable, fixed and remote drive letters, with
 * each folder's sub-folders listed only when its node is expanded. Each node carries three item
 * roles: its name's bytes, the text it showed when created, and its image index. folderPathOf
 * walks from a node up to its root and joins those names under the drive's root path. Expanding a
 * node refills it from a directory listing and probes each child to decide whether it shows an
 * expand arrow. Button1 stores the path in FChosenPath and clears FCancelled, Button2 sets
 * FCancelled, and both close the window for the caller to read those two fields.
 */
#include "Unit3.h"

#include "platform/FolderListing.h"
#include "platform/HostFiles.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/WindowKeys.h"
#include "ui/WindowLook.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>

using namespace pelmark;

namespace {

// A node keeps the bytes of its folder's name: a name that is not valid
// UTF-8 is shown approximately but opened exactly. Once the user edits the
// text, the edited text is what goes into the path.
constexpr int kNameBytesRole = Qt::UserRole;
// Holds the text as first set, so NodeText can tell a node the user renamed in place from one left
// untouched.
constexpr int kShownTextRole = Qt::UserRole + 1;
// Holds the node's Image index, because the icon itself is swapped on selection and cannot tell
// folders from drives.
constexpr int kImageRole = Qt::UserRole + 2;


// Uses the stored bytes while the shown text still equals the text set at creation, so a name that
// is not valid UTF-8 still opens the real folder. After an in-place edit the edited text's UTF-8
// is used instead.
std::string NodeText(const QTreeWidgetItem* node)
{
    if (node->data(0, kShownTextRole).toString() == node->text(0))
        return node->data(0, kNameBytesRole).toByteArray().toStdString();
    return node->text(0).toUtf8().toStdString();
}

// ShowIndicator makes the expand arrow appear before any child exists, which is the only way an
// unlisted node can be expanded at all.
void MarkChildren(QTreeWidgetItem* node, bool has)
{
    node->setChildIndicatorPolicy(has ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Holds a widget's repainting back for a scope, and gives it back on every
// way out: a listing that fails midway must not leave the tree frozen.
class UpdatesHeldBack {
public:
    // The destructor always re-enables, whatever the state was before, so an inner hold inside an
    // outer one turns repainting back on when the inner one ends.
    explicit UpdatesHeldBack(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
    ~UpdatesHeldBack() { widget_->setUpdatesEnabled(true); }
    UpdatesHeldBack(const UpdatesHeldBack&) = delete;
    UpdatesHeldBack& operator=(const UpdatesHeldBack&) = delete;

private:
    QWidget* widget_;
};

// Listings return the "." and ".." entries. They are skipped both when adding children and when
// probing a child for sub-folders.
bool IsDotName(std::string_view name)
{
    return name == "." || name == "..";
}

}  // namespace

TForm3::TForm3(const MountSource& mounts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mounts_(mounts)
{
    setObjectName("Form3");
    setWindowTitle(U("Обзор папок"));
    setFont(WindowFont());
    setFixedSize(313, 304);
    setModal(true);

    Label1 = new QLabel(U("Пожалуйста, укажите директорию для проверки"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 290, 13);
    Label1->setFont(WindowFont(FontWeight::Bold));

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setGeometry(8, 40, 297, 209);
    TreeView1->setIndentation(19);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    // The header is hidden, but a screen reader still names the column.
    TreeView1->setHeaderLabels({U("Папки")});
    TreeView1->setAccessibleName(U("Папки"));
    TreeView1->setIconSize(QSize(16, 16));
    // F2 or a click on the already selected node starts a rename. Every node is made editable, and
    // the edited text then becomes part of the path through NodeText.
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    TreeView1->header()->setStretchLastSection(false);
    // With stretching off, the column grows to the widest shown name instead of cutting a deep
    // node's text.
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    auto button = [&](const char* name, int left, const char* text) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(name);
        b->setGeometry(left, 264, 75, 25);
        b->setFont(WindowFont(FontWeight::Bold));
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", 152, "Выбор");
    Button2 = button("Button2", 232, "Отмена");
    setTabOrder(TreeView1, Button1);
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    // Each expansion relists the folder from scratch, so sub-folders created or removed since the
    // last opening show up.
    connect(TreeView1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { Guarded([&] { TreeView1Expanding(node); }); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm3::showSelectedIcons);
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        CentreOnDesktop(*this);
        Guarded([this] { FormShow(); });
    }
}

void TForm3::FormShow()
{
    // Index i of this table becomes images_[i], so its order must match the Image enum, and its
    // seven entries fill the seven-slot array.
    static const char* const kResources[] = {":/CLOSEDFOLDER", ":/OPENFOLDER", ":/FLOPPY", ":/HARD",
                                             ":/NETWORK",      ":/CDROM",      ":/RAM"};
    for (size_t i = 0; i < images_.size(); ++i)
        images_[i] = QIcon(TransparentBitmap(kResources[i], qRgb(0, 0, 255)));

    // Rebuilt on every non-spontaneous show, so drives mounted since the window was last opened
    // appear.
    driveMap_ = DriveMap::fromSource(mounts_);
    const UpdatesHeldBack heldBack(TreeView1);
    TreeView1->clear();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const int type = driveMap_.typeOf(letter);
        // Only three drive types get a node; any other type reported for a letter, including none
        // at all, is passed over.
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_REMOTE)
            continue;
        const std::string name = DriveMap::nameOf(letter);
        auto* node = new QTreeWidgetItem(TreeView1, QStringList(QString::fromStdString(name)));
        const int image = type == DRIVE_REMOVABLE ? Floppy : type == DRIVE_FIXED ? Hard : Network;
        node->setData(0, kNameBytesRole, QByteArray::fromStdString(name));
        node->setData(0, kShownTextRole, node->text(0));
        node->setData(0, kImageRole, image);
        node->setIcon(0, images_[static_cast<size_t>(image)]);
        // The tooltip shows the mount point the letter stands for, since the node's text is only
        // the drive's name.
        node->setToolTip(0, QString::fromUtf8(driveMap_.drive(letter).mountPoint.c_str()));
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        // A drive is not listed until expanded, so its arrow is always shown.
        MarkChildren(node, true);
    }
}

std::string TForm3::folderPathOf(const QTreeWidgetItem* node) const
{
    std::vector<const QTreeWidgetItem*> chain;
    // The chain runs from the node up to its root, so chain.back() is the drive and the rest are
    // folders in reverse order.
    for (const QTreeWidgetItem* n = node; n != nullptr; n = n->parent())
        chain.push_back(n);
    std::string path = driveMap_.toPath(NodeText(chain.back()));
    // The slash is added only when missing, so a root that already ends in "/" does not become
    // "//".
    if (path.empty() || path.back() != '/')
        path += '/';
    // Starting at rbegin() + 1 skips the root, which is already in the path. With R as the drive's
    // root, a node Db under Data under the drive gives "R/Data/Db/"; a drive node alone gives just
    // "R/".
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        path += NodeText(*it) + "/";
    return path;
}

void TForm3::TreeView1Expanding(QTreeWidgetItem* node)
{
    FillFolderNode(node);
}

void TForm3::FillFolderNode(QTreeWidgetItem* node)
{
    const UpdatesHeldBack heldBack(TreeView1);
    // Old children are deleted first, so expanding a node twice never doubles its list.
    qDeleteAll(node->takeChildren());
    const std::string folder = folderPathOf(node);
    // Folders only; hidden, system and volume entries left out. Plain files
    // still come through the filter and are passed over below.
    FolderListing listing = FolderListing::open(AT_FDCWD, folder, attr::kDirectory);
    ListingEntry entry;
    // Set by any entry at all, dots and plain files included, so on its own it does not prove a
    // sub-folder exists; the final mark also needs a child added.
    bool any = false;
    while (listing.valid() && listing.next(entry)) {
        any = true;
        if (!(entry.attributes & attr::kDirectory) || IsDotName(entry.name))
            continue;
        const std::string name(entry.name);
        auto* child = new QTreeWidgetItem(node, QStringList(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
        child->setData(0, kNameBytesRole, QByteArray::fromStdString(name));
        child->setData(0, kShownTextRole, child->text(0));
        child->setData(0, kImageRole, static_cast<int>(ClosedFolder));
        child->setIcon(0, images_[ClosedFolder]);
        child->setFlags(child->flags() | Qt::ItemIsEditable);
        // A child starts without an arrow, and the probe below turns it on at its first real
        // sub-folder and stops reading there.
        MarkChildren(child, false);
        // The folder already ends in "/", so this is the child's own path. A child that cannot be
        // opened gives an invalid listing and keeps no arrow.
        FolderListing inner = FolderListing::open(AT_FDCWD, folder + name, attr::kDirectory);
        ListingEntry innerEntry;
        while (inner.valid() && inner.next(innerEntry)) {
            if ((innerEntry.attributes & attr::kDirectory) && !IsDotName(innerEntry.name)) {
                MarkChildren(child, true);
                break;
            }
        }
    }
    // The node keeps its arrow only if at least one folder child was added, so an unreadable
    // folder, or one holding only files, loses it.
    MarkChildren(node, any && node->childCount() > 0);
}

void TForm3::showSelectedIcons(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // Folder nodes show an open folder while selected; drives keep theirs.
    if (previous && previous->data(0, kImageRole).toInt() == ClosedFolder)
        previous->setIcon(0, images_[ClosedFolder]);
    if (current && current->data(0, kImageRole).toInt() == ClosedFolder)
        current->setIcon(0, images_[OpenFolder]);
}

void TForm3::Button1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    // A current item can exist without being selected, so both are checked before anything counts
    // as chosen.
    if (node == nullptr || !node->isSelected())
        return;  // nothing chosen yet: the window stays open
    FChosenPath = folderPathOf(node);
    FCancelled = false;
    close();
}

void TForm3::Button2Click()
{
    // Sets only the flag: FChosenPath keeps whatever an earlier choice left in it.
    FCancelled = true;
    close();
}

void TForm3::keyPressEvent(QKeyEvent* event)
{
    // No default or cancel button.
    if (!KeepDialogOpenOnEnterAndEscape(*this, event))
        QDialog::keyPressEvent(event);
}
