#pragma once
// The folder walk and the header check of one table, working on a scan
// state that someone else owns and showing through a ScanView.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/Journal.h"
#include "repair/ScanState.h"
#include "repair/ScanView.h"
#include "repair/TableHeader.h"
#include "repair/TableLook.h"
#include "repair/TableLooker.h"

#include <memory>
#include <string>

namespace pelmark {

class TableScanner {
public:
    // `looker`: where the looks at folders and tables come from; null for
    // looks taken as the walk goes. It must outlive the scanner.
    TableScanner(ScanState& state, Journal& journal, ScanView& view, HostFiles& host, TableLooker* looker = nullptr)
        : state_(state), journal_(journal), view_(view), host_(host), looker_(looker) {}

    // Walks `folder` depth-first and hands every file matching `pattern` to
    // the header check. Stops at the next entry once state.FAbort is set.
    // Probe errors are not caught: they leave the walk.
    void ScanFolder(const std::string& folder, const std::string& pattern);

    // Checks one file; asks, backs up and repairs on the user's Yes. Errors
    // of the check itself are reported per file and do not escape; errors of
    // the probes before it do.
    void RepairTableHeader(const std::string& path);

private:
    void walkFolder(TableLooker& looker, const std::shared_ptr<const FolderLook>& folder, const std::string& pattern);
    void reportUnreadable(const std::string& path, int error);
    LookPolicy policyFor(const std::string& pattern) const;

    void showLook(const TableLook& look, const FileRef& file, const std::string& path);
    void takeAndRepair(const TableLook& look, const FileRef& file, const std::string& path);
    void askAndRepair(std::unique_ptr<TableFile> table, const Judged& judged, const FileRef& file,
                      const std::string& path);
    void repairWithBackup(TableFile& table, const Judged& judged, const FileRef& file, const std::string& path);
    void rewriteHeader(TableFile& table, const TableHeader& original, uint32_t count);
    static bool putBackHeader(TableFile& table, const TableHeader& original) noexcept;

    ScanState& state_;
    Journal& journal_;
    ScanView& view_;
    HostFiles& host_;
    TableLooker* looker_;
};

// The question shown for a damaged table.
std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual);

}  // namespace pelmark
