/*
 * These tests open one file read-only and ask ProbeOpenTable whether it looks like a table and
 * ends with a marker. The cases vary the file's size and its first and last bytes. Further tests
 * show that opening a missing file throws EInOutError. They also show that LookAtTable passes over
 * a missing file and a FIFO instead of throwing or waiting.
 */
#include "platform/Errors.h"
#include "repair/look/TableLook.h"
#include "repair/look/TableProbes.h"

#include "support/LookerWalk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelmark {
namespace {

// hasMarker is checked only where isTable is true; a file that is no table must report no marker.
struct ProbeCase {
    const char* what;
    std::string bytes;
    bool isTable;
    bool hasMarker;
};

void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.what;
}

// Fills with 'z' and sets the first and last bytes. For a size of 1 only the first is set, so
// Bytes(1, 0x1A, 0x1A) is a single 0x1A; size 0 gives an empty string.
std::string Bytes(size_t size, unsigned char first, unsigned char last)
{
    std::string b(size, 'z');
    if (size > 0)
        b[0] = static_cast<char>(first);
    if (size > 1)
        b[size - 1] = static_cast<char>(last);
    return b;
}

class Probe : public ::testing::TestWithParam<ProbeCase> {};

// Through the probe the walk uses: one read-only open, then both looks.
TEST_P(Probe, AnswersForOneFile)
{
    test::TempDir dir;
    PosixHostFiles host;
    test::WriteFile(dir / "X.DBF", GetParam().bytes);
    // Both answers come from this one open: the probe reads the file it is handed and opens
    // nothing itself.
    const TableProbe probe = ProbeOpenTable(*host.openFile(FileRef::path(dir / "X.DBF"), OpenMode::ReadOnly));
    EXPECT_EQ(probe.isTable, GetParam().isTable);
    EXPECT_EQ(probe.hasEndMarker, GetParam().isTable && GetParam().hasMarker);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Probe,
    ::testing::Values(ProbeCase{"65 bytes is too small", Bytes(65, 0x03, 0x1A), false, true},
                      ProbeCase{"66 bytes is enough", Bytes(66, 0x03, 0x1A), true, true},
                      ProbeCase{"30 accepted", Bytes(100, 0x30, 0x0D), true, false},
                      ProbeCase{"83 accepted", Bytes(100, 0x83, 0x1A), true, true},
                      ProbeCase{"00 refused", Bytes(100, 0x00, 0x1A), false, true},
                      ProbeCase{"01 refused", Bytes(100, 0x01, 0x1A), false, true},
                      ProbeCase{"06 refused", Bytes(100, 0x06, 0x1A), false, true},
                      ProbeCase{"32 refused", Bytes(100, 0x32, 0x1A), false, true},
                      ProbeCase{"FF refused", Bytes(100, 0xFF, 0x1A), false, true},
                      ProbeCase{"1-byte file", Bytes(1, 0x1A, 0x1A), false, false},
                      ProbeCase{"empty file", "", false, false},
                      ProbeCase{"2 bytes ending in 1A", Bytes(2, 0x03, 0x1A), false, true}));

TEST(Probes, MissingFileIsFileNotFoundAndPassedOver)
{
    PosixHostFiles host;
    try {
        host.openFile(FileRef::path("/nonexistent/folder/X.DBF"), OpenMode::ReadOnly);
        FAIL();
    } catch (const EInOutError& e) {
        // A missing path surfaces as error code 2 with the text "File not found".
        EXPECT_EQ(e.errorCode(), 2);
        EXPECT_EQ(e.text(), "File not found");
    }
    // The walk hands on only what its listing named; one gone since then is
    // passed over, as one whose attributes cannot be read.
    const TableLook look =
        LookAtTable(host, FileRef::path("/nonexistent/folder/X.DBF"), "/nonexistent/folder/X.DBF", nullptr, test::Looking());
    // The same missing path given to LookAtTable throws nothing; it comes back PassedOver.
    EXPECT_EQ(look.outcome, TableLook::Outcome::PassedOver);
}

TEST(Probes, FifoIsNotATableAndDoesNotBlock)
{
    test::TempDir dir;
    PosixHostFiles host;
    // A read-only open of a FIFO waits for a writer, so this test would hang if the look opened it
    // that way.
    ASSERT_EQ(::mkfifo((dir / "P.DBF").c_str(), 0644), 0);
    const TableLook look = LookAtTable(host, FileRef::path(dir / "P.DBF"), dir / "P.DBF", nullptr, test::Looking());
    EXPECT_EQ(look.outcome, TableLook::Outcome::PassedOver);
}

}  // namespace
}  // namespace pelmark
