#pragma once
// What becomes of one table once it has been looked at: its verdict told,
// and a damaged one taken for writing, judged again, asked about, backed up
// and repaired.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/Journal.h"
#include "repair/ScanView.h"
#include "repair/TableLook.h"

#include <memory>
#include <optional>
#include <string>

namespace pelmark {

class TableRepair {
public:
    TableRepair(Journal& journal, ScanView& view, HostFiles& host) : journal_(journal), view_(view), host_(host) {}

    // Tells the view what the look found and, for a damaged table the look
    // says to take, asks and repairs. Errors of the check itself are told as
    // the table's failure; a look whose probes failed rethrows their error.
    void handle(const TableLook& look, const FileRef& file, const std::string& path);

private:
    void takeAndRepair(const TableLook& look, const FileRef& file, const std::string& path);
    void askAndRepair(std::unique_ptr<TableFile> table, Judged judged, const FileRef& file, const std::string& path);
    // The backup, the journal line and the rewrite, unless the table has
    // changed since `judged`: the journal line then, else nothing.
    std::optional<std::string> repairIfUnchanged(TableFile& table, const Judged& judged, const FileRef& file,
                                                 const std::string& path);
    void removeStaleCopies(const FileRef& file, const std::string& path);
    void refuseIfMoved(TableFile& table, const FileRef& file, const std::string& path);
    void rewriteHeader(TableFile& table, const TableHeader& original, uint32_t count);
    static bool putBackHeader(TableFile& table, const TableHeader& original) noexcept;

    Journal& journal_;
    ScanView& view_;
    HostFiles& host_;
};

}  // namespace pelmark
