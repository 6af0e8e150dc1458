#include "Unit2.h"

#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/WindowKeys.h"
#include "ui/WindowLook.h"
#include "repair/journal/BackupRestore.h"
#include "repair/journal/ReportFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

using namespace pelmark;

namespace {

constexpr int kBytesRole = Qt::UserRole;

// Every line as wide as the list and no wider, so one too long for it is
// cut in the middle, where a backup's path keeps both its folder's start
// and the backup's name, the part that tells lines apart. Its whole text
// is its tooltip, read from the line when asked for: nothing is kept
// beside the lines of a 100,000-line journal.
class CutInTheMiddle : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(0);  // the list widens it to its own width
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem line = option;
        initStyleOption(&line, index);
        const QString tip = isCut(line) ? line.text : QString();
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        event->setAccepted(!tip.isEmpty());
        return true;
    }

private:
    // Measured as the style draws the line: its text rectangle less the
    // margin it keeps on either side.
    static bool isCut(const QStyleOptionViewItem& line)
    {
        const QWidget* widget = line.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &line, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return line.fontMetrics.horizontalAdvance(line.text) > textRect.width() - 2 * margin;
    }
};

}  // namespace

TForm2::TForm2(const Journal& journal, const std::string& reportFolder, HostFiles& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      journal_(journal),
      host_(host)
{
    setObjectName("Form2");
    setWindowTitle(U("Журнал резервных копий испорченных файлов"));
    setFont(WindowFont());
    setFixedSize(459, 231);
    setModal(true);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setAccessibleName(U("Резервные копии"));
    ListBox1->setGeometry(8, 8, 441, 153);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setStyleSheet("QListWidget::item { height: 13px; padding: 0px; }");
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    ListBox1->setItemDelegate(new CutInTheMiddle(ListBox1));

    auto button = [&](const char* name, QRect geometry, const char* text) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(name);
        b->setGeometry(geometry);
        b->setFont(WindowFont(FontWeight::Bold));
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    Button1 = button("Button1", {8, 168, 233, 25}, "Восстановить старую версию файла");
    Button2 = button("Button2", {8, 200, 233, 25}, "Удалить резервные копии файлов");
    Button3 = button("Button3", {376, 200, 75, 25}, "Закрыть");
    setTabOrder(ListBox1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    FormCreate(reportFolder);
}

void TForm2::FormCreate(const std::string& reportFolder)
{
    FProgramDir = reportFolder;
}

std::string TForm2::reportPath() const
{
    return FProgramDir + kReportFileName;
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        CentreOnDesktop(*this);
        Guarded([this] { FormShow(); });
    }
}

void TForm2::FormShow()
{
    if (!journal_.empty()) {
        addLines(journal_);
        return;
    }
    // A journal that is still empty: the report may name backups all the same.
    ListBox1->clear();
    addLines(ReadReportFile(reportPath()));
}

void TForm2::addLines(const std::vector<std::string>& lines)
{
    // Each backup once: a second line for it names nothing new. The list is
    // fed in one batch, and only a line that is not UTF-8 keeps its bytes
    // beside its text: a journal of 100,000 lines opens at once.
    BackupFiles backups;
    QStringList texts;
    std::vector<std::pair<int, QByteArray>> rawBytes;
    const int first = ListBox1->count();
    for (const std::string& line : lines) {
        if (!held_.held.insert(line).second)
            continue;
        seen_[line] = SeenBackup{backups.stampOf(line)};
        const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        if (text.toUtf8().toStdString() != line)
            rawBytes.emplace_back(first + static_cast<int>(texts.size()),
                                  QByteArray(line.data(), static_cast<qsizetype>(line.size())));
        texts.append(text);
    }
    ListBox1->addItems(texts);
    for (const auto& [row, bytes] : rawBytes)
        ListBox1->item(row)->setData(kBytesRole, bytes);
}

std::string TForm2::lineAt(int row) const
{
    const QListWidgetItem* item = ListBox1->item(row);
    const QVariant bytes = item->data(kBytesRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toUtf8().toStdString();
}

std::vector<std::string> TForm2::lines() const
{
    std::vector<std::string> result;
    for (int row = 0; row < ListBox1->count(); ++row)
        result.push_back(lineAt(row));
    return result;
}

void TForm2::Button1Click()
{
    if (ListBox1->count() == 0)
        return;
    const int row = ListBox1->currentRow();
    if (row < 0 || !ListBox1->item(row)->isSelected()) {
        Messages().messageBox(this, "Ничего не выбрано!", "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        ListBox1->setCurrentRow(0);
        return;
    }
    restoreSelected(row);
}

void TForm2::restoreSelected(int row)
{
    const std::string line = lineAt(row);
    const BackupEntry entry = SplitBackupPath(line);
    RestoreResult result;
    try {
        PreparedRestore prepared = PrepareRestore(host_, line, seen_[line]);
        if (prepared.outcome() == RestoreOutcome::Restored && prepared.tableWrittenSince() &&
            !confirmOverwrite(entry.folder, prepared.tableName(), prepared.kind()))
            return;  // the table, the backup and the entry stay as they are
        result = prepared.commit();
        if (result.outcome == RestoreOutcome::Restored)
            held_.consumed[line] = prepared.backupStamp();
    } catch (const RestoreError& e) {
        Messages().messageBox(this, JoinLines({"Ошибка, резервную копию не возможно востановить!", " ", e.text()}),
                              "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    switch (result.outcome) {
    case RestoreOutcome::NoFolder:
        Messages().messageBox(this,
                              JoinLines({"Ошибка, резервную копию не возможно востановить!", " ",
                                         "Указанный путь : " + entry.folder + " ", " не существует!"}),
                              "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        return;
    case RestoreOutcome::NoBackup:
        Messages().messageBox(this,
                              JoinLines({"Ошибка, резервную копию не возможно востановить!", " ",
                                         "Нет резервной копии файла: " + entry.backupName, "В пути: " + entry.folder}),
                              "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        removeRow(row);
        return;
    case RestoreOutcome::Restored:
        removeRow(row);
        Messages().messageBox(this,
                              JoinLines(result.kind->restoreWords().restoredLines(result.tableName, entry.folder)),
                              "Сообщение", MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
}

bool TForm2::confirmOverwrite(const std::string& folder, const std::string& tableName, const DamageKind& kind)
{
    // Times cannot tell this: the repair's own header write comes after the
    // backup. The bytes can.
    const std::string text = JoinLines(kind.restoreWords().overwriteLines(tableName, folder));
    return Messages().messageBox(this, text,
                                 "Сообщение", MsgIcon::Warning, MsgButtons::YesNo, {IDNO, {}}) == IDYES;
}

void TForm2::removeRow(int row)
{
    delete ListBox1->takeItem(row);
    listChanged_ = true;
    selectNothing();
}

void TForm2::selectNothing()
{
    // Qt would move the selection to the next row; a second press must not
    // restore a table the user never chose.
    ListBox1->clearSelection();
    ListBox1->setCurrentRow(-1);
}

void TForm2::Button2Click()
{
    if (ListBox1->count() == 0)
        return;
    ListBox1->setCurrentRow(0);
    const int count = ListBox1->count();
    for (int row = 0; row < count; ++row) {
        const std::string line = lineAt(row);
        if (const auto deleted = DeleteBackup(host_, line, seen_[line]))
            held_.consumed[line] = *deleted;
    }
    ListBox1->clear();
    listChanged_ = true;
}

void TForm2::Button3Click()
{
    close();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // Every backup is named in REPORT.TXT as soon as it is made, so a
    // rewrite that fails loses nothing: its error is shown once, and the
    // window closes all the same rather than hold its user.
    Guarded([this] { FormClose(); });
    QDialog::closeEvent(event);
}

void TForm2::FormClose()
{
    // Only a list that lost lines is written back: closing never changes a
    // shared report's owner or mode for nothing.
    if (!listChanged_)
        return;
    held_.lines = lines();
    RewriteReport(reportPath(), held_);
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // No default or cancel button.
    if (!KeepDialogOpenOnEnterAndEscape(*this, event))
        QDialog::keyPressEvent(event);
}
