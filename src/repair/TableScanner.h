#pragma once
// The folder walk and the header check of one table, working on a scan
// state that someone else owns and showing through a ScanView.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/Journal.h"
#include "repair/ScanState.h"
#include "repair/ScanView.h"
#include "repair/TableHeader.h"
#include "repair/TableProbes.h"

#include "platform/FolderListing.h"
#include "repair/SiblingFiles.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace pelmark {

class TableScanner {
public:
    TableScanner(ScanState& state, Journal& journal, ScanView& view, HostFiles& host)
        : state_(state), journal_(journal), view_(view), host_(host) {}

    // Walks `folder` depth-first and hands every file matching `pattern` to
    // the header check. Stops at the next entry once state.FAbort is set.
    // Probe errors are not caught: they leave the walk.
    void ScanFolder(const std::string& folder, const std::string& pattern);

    // Checks one file; asks, backs up and repairs on the user's Yes. Errors
    // of the check itself are reported per file and do not escape; errors of
    // the probes before it do.
    void RepairTableHeader(const std::string& path);

private:
    struct Walk;
    // The other entries of a table's folder: the walk's own listing, or one
    // made when first needed for a table checked by its path alone; and the
    // folder's index and memo files, gathered once for all its tables.
    class Siblings {
    public:
        explicit Siblings(const FolderEntries* walked = nullptr) : walked_(walked) {}
        const FolderEntries& entries(const std::string& tablePath);
        const CompanionIndex& companions(const std::string& tablePath);

    private:
        const FolderEntries* walked_;
        std::optional<FolderEntries> listed_;
        std::optional<CompanionIndex> companions_;
    };
    // One file as the walk met it: how to open it, how to show it, and what
    // else its folder holds.
    struct Met {
        FileRef file;
        std::string path;
        Siblings& siblings;
    };
    // A judged table and what was read to judge it.
    struct Judged {
        TableProbe probe;
        HeaderVerdict verdict;
        TableFacts facts;
    };

    void walkFolder(Walk& walk, FolderListing& listing);
    void enterFolder(Walk& walk, int parentFd, const std::string& name);
    void reportUnreadable(const std::string& path, int error);

    void checkTable(const Met& met);
    bool judgeTable(TableFile& reading, Judged& judged, const Met& met);
    void checkMemoFiles(const Met& met, unsigned char tableVersion);
    bool passedOver(const FileRef& file);
    void judgeDamaged(TableFile& reading, const Judged& judged, const Met& met);
    void confirmUnchanged(TableFile& reading, const Judged& judged);
    std::string refusalFor(const Met& met);
    void takeAndRepair(TableFile& reading, const Judged& judged, const Met& met);
    void askAndRepair(std::unique_ptr<TableFile> table, const Judged& judged, const Met& met);
    void repairWithBackup(TableFile& table, const Judged& judged, const Met& met);
    void rewriteHeader(TableFile& table, const TableHeader& original, uint32_t count);
    static bool putBackHeader(TableFile& table, const TableHeader& original) noexcept;

    ScanState& state_;
    Journal& journal_;
    ScanView& view_;
    HostFiles& host_;
};

// How the check of one table reports its own failure: "Ошибка: ", the
// error's kind name, a blank and its text.
std::string GuardMessage(const std::exception& error);

// The question shown for a damaged table.
std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual);

// The path a journal line holds for a backup of the table at `tablePath`:
// absolute, so that it names the same file from wherever it is read.
std::string BackupJournalLine(const std::string& tablePath);

}  // namespace pelmark
