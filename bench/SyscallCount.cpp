/*
 * Counts pelmark-check's system calls per table and per folder. It runs the tool under strace -c
 * on three small trees and takes the differences: an empty root for the start-up cost, 100 empty
 * folders, and the same folders with 10 healthy tables each. Only the calls named in kFileCalls
 * enter the sums, and the results are checked against the plain walker's budgets.
 */
#include "SyscallCount.h"

#include "Report.h"
#include "TreeBuilder.h"
#include "TreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr int kFolders = 100;
constexpr int kTablesPerFolder = 10;
const char* const kFileCalls[] = {"openat", "newfstatat", "fstat", "pread64", "read", "getdents64", "close",
                                  "flock", "fcntl", "access", "faccessat", "faccessat2"};

using Counts = std::map<std::string, long>;

bool StraceThere()
{
    return ::access("/usr/bin/strace", X_OK) == 0;
}

void WriteHealthyTable(const std::string& path)
{
    // 97 header bytes, two 50-byte records and the 0x1A end byte make 198 bytes, so the size
    // agrees with the record count of 2.
    std::string bytes(97, '\0');
    bytes[0] = 3;
    bytes[4] = 2;   // 2 records
    bytes[8] = 97;  // header length
    bytes[10] = 50; // record length
    bytes.append(100, 'x');
    bytes.push_back('\x1a');
    std::ofstream(path, std::ios::binary) << bytes;
}

// `folders` folders below `root`, each with `tables` tables.
void MakeTree(const std::string& root, int folders, int tables)
{
    ::mkdir(root.c_str(), 0755);
    for (int f = 0; f < folders; ++f) {
        const std::string folder = root + "/f" + std::to_string(f);
        ::mkdir(folder.c_str(), 0755);
        for (int t = 0; t < tables; ++t)
            WriteHealthyTable(folder + "/T" + std::to_string(t) + ".DBF");
    }
}

Counts Strace(const std::string& exe, const std::string& root, const std::string& out)
{
    // The child sends all its standard streams to /dev/null, so only the -o file holds strace's
    // summary. If exec fails, the child exits with status 127.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl("/usr/bin/strace", "strace", "-c", "-o", out.c_str(), exe.c_str(), "-j", "1", "--", root.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Counts counts;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // % time  seconds  usecs/call  calls  [errors]  syscall
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        // The filter keeps rows whose first word, the time percentage, has a decimal point, which
        // drops the headings and dashed lines. Calls is the fourth column whether or not an errors
        // column follows, and the syscall name is the last word. The total row is stored under
        // "total" but is never summed.
        if (words.size() < 5 || words[0].find('.') == std::string::npos)
            continue;
        // A row whose calls column is not a number is skipped.
        try {
            counts[words.back()] = std::stol(words[3]);
        } catch (const std::exception&) {
        }
    }
    ::unlink(out.c_str());
    return counts;
}

// For each file call, subtracts the smaller tree's count from the larger's, divides by the units
// added and sums the results. For example, 2000 extra openat over 1000 tables shows as "openat 2".
// Calls whose count did not grow are left out.
std::string PerUnit(const Counts& more, const Counts& fewer, long units, double& total)
{
    std::string text;
    total = 0;
    for (const char* call : kFileCalls) {
        const auto get = [&](const Counts& c) { return c.count(call) ? c.at(call) : 0L; };
        const long extra = get(more) - get(fewer);
        if (extra <= 0)
            continue;
        const double per = static_cast<double>(extra) / units;
        total += per;
        text += (text.empty() ? "" : ", ") + std::string(call) + " " + Fixed(per, per == static_cast<long>(per) ? 0 : 2);
    }
    return text + " = " + Fixed(total, 2);
}

}  // namespace

bool RunSyscallCount(const std::string& checkExe)
{
    Heading("system calls (strace -c, pelmark-check -j 1)");
    if (!StraceThere()) {
        Line("skipped", "strace is not installed (apt install strace)");
        return true;
    }
    const std::string base = MakeTempRoot("calls");
    const std::string empty = base + "/empty", folders = base + "/folders", tables = base + "/tables";
    MakeTree(empty, 0, 0);
    MakeTree(folders, kFolders, 0);
    MakeTree(tables, kFolders, kTablesPerFolder);
    const Counts start = Strace(checkExe, empty, base + "/calls-empty");
    const Counts withFolders = Strace(checkExe, folders, base + "/calls-folders");
    const Counts withTables = Strace(checkExe, tables, base + "/calls-tables");
    RemoveTree(base, false);
    // Empty counts for the table tree mean strace left no summary. That case is reported as
    // skipped and counts as passed.
    if (withTables.empty()) {
        Line("skipped", "strace could not trace here");
        return true;
    }

    double perTable = 0, perFolder = 0;
    Line("trees", std::to_string(kFolders) + " folders, with " + std::to_string(kTablesPerFolder) +
                      " tables each and without; an empty folder for the start");
    // Comparing the tables tree with the folders tree isolates the cost of the tables. Comparing
    // the folders tree with the empty root isolates the cost of the folders.
    Line("per table", PerUnit(withTables, withFolders, kFolders * kTablesPerFolder, perTable) +
                          "   goal: <= 5 (the plain walker's)   " + (perTable <= 5.0 ? "met" : "NOT met"));
    Line("per folder", PerUnit(withFolders, start, kFolders, perFolder) + "   goal: <= 6 (the plain walker's)   " +
                           (perFolder <= 6.0 ? "met" : "NOT met"));
    return perTable <= 5.0 && perFolder <= 6.0;
}

}  // namespace bench
