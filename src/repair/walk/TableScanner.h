#pragma once
// The folder walk: every file of a tree whose name matches the pattern is
// looked at and handed to the repair of one table, in the order the
// listings give them, with the view told of each step.

#include "platform/HostFiles.h"
#include "repair/findings/FindingCollector.h"
#include "repair/journal/BackupRecord.h"
#include "repair/journal/Journal.h"
#include "repair/walk/ScanState.h"
#include "repair/walk/ScanEvents.h"
#include "repair/walk/ScanView.h"
#include "repair/look/TableLook.h"
#include "repair/look/TableLooker.h"
#include "repair/walk/TableRepair.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace pelmark {

class TableScanner {
public:
    // `policy`: what the view wants looked at and taken (its pattern is the
    // one ScanFolder gets). `looker`: where the looks at folders and tables
    // come from; null for looks taken as the walk goes. It must outlive the
    // scanner.
    // `journal`: this run's list of backups; `record`: where each backup is
    // named as soon as it is in place (REPORT.TXT).
    TableScanner(ScanState& state, Journal& journal, BackupRecord& record, ScanView& view, HostFiles& host,
                 LookPolicy policy = {}, TableLooker* looker = nullptr)
        : state_(state), view_(view), host_(host), policy_(std::move(policy)), looker_(looker),
          repair_(journal, record, host)
    {
    }

    // Walks `folder` depth-first and hands every file matching `pattern` to
    // the header check. Stops at the next entry once state.FAbort is set.
    // A table whose probes fail is told as that table's failure and the walk
    // goes on; a folder that cannot be listed is told as unreadable. Only a
    // look that fails as a whole (out of memory) leaves the walk. `looker`: this
    // walk's own, in place of the scanner's (a walk started while another
    // is still under way must not share its looks). `findings`: where what
    // the walk finds is gathered (a nested walk has its own); null for
    // nowhere.
    void ScanFolder(const std::string& folder, const std::string& pattern, TableLooker* looker = nullptr,
                    FindingCollector* findings = nullptr);

    // Checks one file; asks, backs up and repairs on the user's Yes. Errors
    // of its probes and of the check are reported per file and do not
    // escape; only a look that fails as a whole (out of memory) does.
    // What the look made of the file (NotATable: nothing was told of it).
    TableLook::Outcome RepairTableHeader(const std::string& path, FindingCollector* findings = nullptr);

private:
    // What one walk keeps while it goes: walks may nest (a run started from
    // the events a walk lets through), and each has its own.
    struct Walk {
        TableLooker& looker;
        ScanEvents& events;
        std::string pattern;
        ExcludeWalk paths;                  // what excluded paths are measured from
        std::set<uint64_t> enteredMounts;   // by mount ID (or device), each at most once
    };

    void walkFolder(Walk& walk, const std::shared_ptr<const FolderLook>& folder);
    std::shared_ptr<const FolderLook> childFolder(Walk& walk, const std::shared_ptr<const FolderLook>& parent,
                                                  size_t index);
    static bool mayEnterMount(Walk& walk, const FileSystemIdentity& mount);
    bool excluded(const Walk& walk, const FolderLook& folder, std::string_view name, EntryIs kind) const;
    static void reportUnreadable(Walk& walk, const std::string& path, int error);
    void lookAtLeftover(Walk& walk, const FolderLook& folder, std::string_view name);
    LookPolicy policyFor(const std::string& pattern) const;

    ScanState& state_;
    ScanView& view_;
    HostFiles& host_;
    LookPolicy policy_;
    TableLooker* looker_;
    TableRepair repair_;
};

}  // namespace pelmark
