// pelmark_race_bench: pelmark-check --repair --yes on a damaged table while
// a program that takes no lock appends a record to it (the record, the end
// marker, then its own count), at a random moment of the repair, with a
// large REPORT.TXT (by default 100,000 lines) to record the backup in. A
// round is lost when the table ends without the appended record, or with a
// count its records disprove. Goal: 0 lost in 300 rounds.
//
//   pelmark_race_bench [--rounds N] [--report-lines N] [--seed N] [--check PELMARK_CHECK]

#include "platform/WriteLease.h"
#include "Measure.h"
#include "Report.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kHeaderLength = 97;
constexpr int kRecordLength = 50;
constexpr uint32_t kRecords = 10;

struct Options {
    int rounds = 300;
    int reportLines = 100000;
    unsigned seed = 1;
    std::string checkExe = PELMARK_CHECK_EXE;  // another build's, to compare
};

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--rounds")
            o.rounds = value;
        else if (flag == "--report-lines")
            o.reportLines = value;
        else if (flag == "--seed")
            o.seed = static_cast<unsigned>(value);
        else if (flag == "--check")
            o.checkExe = argv[i + 1];
    }
    return o;
}

void PutCount(std::string& bytes, uint32_t count)
{
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i));
}

uint32_t CountOf(const std::string& bytes)
{
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
        count = count << 8 | static_cast<unsigned char>(bytes[4 + static_cast<size_t>(i)]);
    return count;
}

// Ten records whose header says twelve.
std::string DamagedTable()
{
    std::string bytes(kHeaderLength, '\r');
    std::fill(bytes.begin(), bytes.begin() + 32, '\0');
    bytes[0] = 0x03;
    PutCount(bytes, kRecords + 2);
    bytes[8] = kHeaderLength;
    bytes[10] = kRecordLength;
    bytes[28] = 0x01;
    bytes.append(kRecords * kRecordLength, 'x');
    bytes.push_back('\x1A');
    return bytes;
}

// As a program without locks adds a record: the record and the marker over
// the old marker, then the count it now holds.
void AppendWithoutLock(const std::string& table)
{
    const int fd = ::open(table.c_str(), O_RDWR);
    if (fd < 0)
        return;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const auto records = static_cast<uint32_t>((size - kHeaderLength - 1) / kRecordLength);
    std::string record(kRecordLength, 'n');
    record.push_back('\x1A');
    std::string count(8, '\0');
    PutCount(count, records + 1);
    if (::pwrite(fd, record.data(), record.size(), size - 1) == static_cast<ssize_t>(record.size()) &&
        ::pwrite(fd, count.data() + 4, 4, 4) != 4)
        std::fprintf(stderr, "the appender's count was not written\n");
    ::close(fd);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `checkExe`'s repair; `appendAfter`: when the appender goes, from the
// start (negative: never). Answers the repair's own duration.
double Repair(const std::string& checkExe, const std::string& folder, const std::string& table, double appendAfter)
{
    const bench::Stopwatch clock;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("PELMARK_REPORT_DIR", folder.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(checkExe.c_str(), checkExe.c_str(), "--repair", "--yes", table.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (appendAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(appendAfter));
        AppendWithoutLock(table);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return clock.seconds();
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    pelmark::SetLeaseBreakSignalAside();  // as the programs: a lease's break must not end us
    const Options o = Parse(argc, argv);
    const std::string root = bench::MakeTempRoot("race");
    {
        std::ofstream report(root + "/REPORT.TXT", std::ios::binary);
        for (int i = 0; i < o.reportLines; ++i)
            report << "/srv/base/f" << i / 1000 << "/T" << i << ".$$$\r\n";
    }
    const std::string table = root + "/ORDERS.DBF";

    // How long a repair takes here, so that the appender's moments cover it.
    std::vector<double> durations;
    for (int i = 0; i < 20; ++i) {
        std::ofstream(table, std::ios::binary) << DamagedTable();
        durations.push_back(Repair(o.checkExe, root, table, -1));
    }
    const double typical = bench::Median(durations);

    std::mt19937 random(o.seed);
    std::uniform_real_distribution<double> moment(0, typical * 1.2);
    int lost = 0;
    std::vector<double> raced;
    for (int round = 0; round < o.rounds; ++round) {
        if (round % 50 == 0)
            bench::Progress("round " + std::to_string(round + 1) + " of " + std::to_string(o.rounds));
        std::ofstream(table, std::ios::binary) << DamagedTable();
        raced.push_back(Repair(o.checkExe, root, table, moment(random)));
        const std::string now = ReadAll(table);
        const uint32_t records = static_cast<uint32_t>((now.size() - kHeaderLength - 1) / kRecordLength);
        const bool appended = records == kRecords + 1 && now[now.size() - 2] == 'n';
        if (!appended || CountOf(now) != records)
            ++lost;
    }
    bench::ProgressDone();

    bench::Heading("a lockless append during pelmark-check --repair --yes");
    bench::Line("report lines", bench::Count(o.reportLines));
    bench::Line("repair alone (median)", bench::Seconds(typical));
    bench::Line("repair raced (median)", bench::Seconds(bench::Median(raced)));
    bench::Line("rounds", bench::Count(o.rounds));
    bench::Line("appends lost", bench::Count(lost) + " (goal 0)");
    bench::Line("load average", LoadAverage());
    bench::RemoveTree(root, false);
    return lost == 0 ? 0 : 1;
}
