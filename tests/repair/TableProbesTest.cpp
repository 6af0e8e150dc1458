#include "platform/Errors.h"
#include "repair/TableProbes.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelmark {
namespace {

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

TEST_P(Probe, AnswersForOneFile)
{
    test::TempDir dir;
    PosixHostFiles host;
    test::WriteFile(dir / "X.DBF", GetParam().bytes);
    EXPECT_EQ(IsTableFile(host, dir / "X.DBF"), GetParam().isTable);
    EXPECT_EQ(HasEndMarker(host, dir / "X.DBF"), GetParam().hasMarker);
    const TableProbe both = ProbeTable(host, FileRef::path(dir / "X.DBF"));
    EXPECT_EQ(both.isTable, GetParam().isTable);
    EXPECT_EQ(both.hasEndMarker, GetParam().isTable && GetParam().hasMarker);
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

TEST(Probes, MissingFileIsFileNotFound)
{
    PosixHostFiles host;
    for (auto probe : {IsTableFile, HasEndMarker}) {
        try {
            probe(host, "/nonexistent/folder/X.DBF");
            FAIL();
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.errorCode(), 2);
            EXPECT_EQ(e.text(), "File not found");
        }
    }
    EXPECT_FALSE(IsTableFile(host, ""));
}

TEST(Probes, FifoIsNotATableAndDoesNotBlock)
{
    test::TempDir dir;
    PosixHostFiles host;
    ASSERT_EQ(::mkfifo((dir / "P.DBF").c_str(), 0644), 0);
    EXPECT_FALSE(IsTableFile(host, dir / "P.DBF"));
}

}  // namespace
}  // namespace pelmark
