#pragma once
// What becomes of one table once it has been looked at: its verdict told,
// and a damaged one taken for writing, judged again, asked about, backed up
// and repaired.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/Journal.h"
#include "repair/ScanView.h"
#include "repair/TableLook.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

namespace pelmark {

class TableRepair {
public:
    TableRepair(Journal& journal, ScanView& view, HostFiles& host) : journal_(journal), view_(view), host_(host) {}

    // Tells the view what the look found and, for a damaged table the look
    // says to take, asks and repairs. Errors of the check itself are told as
    // the table's failure; a look whose probes failed rethrows their error.
    void handle(const TableLook& look, const FileRef& file, const std::string& path);

    // What one repair writes over a file's first bytes, and what to call
    // the file when a repair of it is refused.
    struct Rewrite {
        std::string backupName;
        int64_t offset = 0;
        std::vector<unsigned char> before;
        std::vector<unsigned char> after;
        bool memo = false;
    };

private:
    void takeAndRepair(const TableLook& look, const FileRef& file, const std::string& path);
    void askAndRepair(std::unique_ptr<TableFile> table, Judged judged, const FileRef& file, const std::string& path);
    void handleMemo(MemoFinding memo, const FileRef& table);
    void takeAndRepairMemo(MemoFinding& memo, const FileRef& file);
    // The backup, the journal line and the rewrite, unless `changed()` says
    // the file no longer holds what was judged: the journal line then, else
    // nothing.
    std::optional<std::string> rewriteWithBackup(TableFile& file, const FileRef& ref, const std::string& path,
                                                 const Rewrite& rewrite, const std::function<bool()>& changed);
    void removeStaleCopies(const FileRef& file, const std::string& path);
    void refuseIfMoved(TableFile& file, const FileRef& ref, const std::string& path, bool memo);
    static void write(TableFile& file, int64_t offset, const std::vector<unsigned char>& bytes);
    static bool putBack(TableFile& file, const Rewrite& rewrite) noexcept;

    Journal& journal_;
    ScanView& view_;
    HostFiles& host_;
};

}  // namespace pelmark
