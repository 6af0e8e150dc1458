/*
 * Runs one TableScanner pass over `root` with a fresh state, journal and host files, then copies
 * out the counts left in the state and the view.
 */
#include "ScanRun.h"

#include "QuietView.h"
#include "platform/HostFiles.h"
#include "repair/journal/Journal.h"
#include "repair/format/NameMatch.h"
#include "repair/walk/ScanState.h"
#include "repair/walk/TableScanner.h"

namespace bench {

ScanResult RunScan(const std::string& root)
{
    pelmark::ScanState state;
    pelmark::Journal journal;
    pelmark::PosixHostFiles host;
    QuietView view;
    // The one QuietView serves as both the scan view and the backup record.
    pelmark::TableScanner scanner(state, journal, view, view, host);
    scanner.ScanFolder(root, pelmark::kTablePattern);

    ScanResult result;
    result.checked = state.FCheckedCount;
    result.questions = view.questions;
    result.plainMessages = view.plainMessages;
    result.restored = state.FRestoredCount;
    return result;
}

}  // namespace bench
