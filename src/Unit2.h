#pragma once
// TForm2, the journal window: the backups made since the program started
// (or, after a restart, those the report file lists), restore and delete.

#include "platform/HostFiles.h"
#include "repair/journal/BackupRestore.h"
#include "repair/journal/Journal.h"
#include "repair/journal/ReportFile.h"

#include <QDialog>

#include <string>
#include <unordered_map>
#include <unordered_set>

class QListWidget;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // `reportFolder` is the folder of REPORT.TXT, with a trailing "/".
    TForm2(const pelmark::Journal& journal, const std::string& reportFolder, pelmark::HostFiles& host,
           QWidget* parent = nullptr);

    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The list's lines, as bytes.
    std::vector<std::string> lines() const;
    std::string reportPath() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate(const std::string& reportFolder);
    void FormShow();
    void FormClose();
    void addLines(const std::vector<std::string>& lines);
    std::string lineAt(int row) const;
    void restoreSelected(int row);
    bool confirmOverwrite(const std::string& folder, const std::string& tableName, const pelmark::DamageKind& kind);
    void removeRow(int row);
    void selectNothing();

    const pelmark::Journal& journal_;
    pelmark::HostFiles& host_;
    // Not the program's folder, whatever the name says: the folder REPORT.TXT
    // is kept in (ReportLocation.h decides it), with a trailing "/".
    std::string FProgramDir;
    // Every line the list has held since it was shown (lines of the report
    // that are not among them were added by another program meanwhile), the
    // backup each named then, and the backups this window restored or
    // deleted: the journal's rewrite keeps what another program did since.
    pelmark::JournalList held_;
    std::unordered_map<std::string, pelmark::SeenBackup> seen_;
    bool listChanged_ = false;  // a line left the list: the report is rewritten at close
};
