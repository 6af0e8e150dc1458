#pragma once
// TForm2, the journal window: the backups made since the program started
// (or, after a restart, those the report file lists), restore and delete.

#include "platform/HostFiles.h"
#include "repair/Journal.h"

#include <QDialog>

#include <string>

class QListWidget;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // `programDir` is the folder of REPORT.TXT, with a trailing "/".
    TForm2(const pelmark::Journal& journal, const std::string& programDir, pelmark::HostFiles& host,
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
    void FormCreate(const std::string& programDir);
    void FormShow();
    bool FormClose();
    void addLine(const std::string& line);
    std::string lineAt(int row) const;
    void restoreSelected(int row);
    bool confirmOverwrite(const std::string& folder, const std::string& tableName);
    void removeRow(int row);
    void selectNothing();

    const pelmark::Journal& journal_;
    pelmark::HostFiles& host_;
    std::string FProgramDir;
    // Every line the list has held since it was shown: lines of the report
    // that are not among them were added by another program meanwhile.
    std::vector<std::string> held_;
};
