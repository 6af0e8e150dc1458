#pragma once
// A scanner over a fresh folder, with a recording view and a host whose
// calls a test can make fail.

#include "repair/walk/TableScanner.h"

#include "support/CallTable.h"
#include "support/FakeScanView.h"
#include "support/FaultyHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmark::test {

class ScannerFixture : public ::testing::Test {
protected:
    // The other programs of these tests are hooks of this very process,
    // which would wait for our own write lease: the repairs here check locks
    // alone, as on a network share. Leases are tested with other processes.
    ScopedCall<int (*)(int, int, int)> noLeases{&SystemCalls::fcntlLease, LeasesNotKept};
    TempDir dir;
    FaultyHost host;
    FakeScanView view;
    ScanState state;
    Journal journal;
    TableScanner scanner{state, journal, view, view, host};
};

}  // namespace pelmark::test
