#include "TreeBuilder.h"

#include "Report.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

enum class Kind : uint8_t { Other, Healthy, Damaged };

// Two fields, NAME C(30) and CODE N(19), behind the deletion flag: 50-byte
// records after a 32 + 2*32 + 1 = 97-byte header.
constexpr int kHeaderLength = 97;
constexpr int kRecordLength = 50;
constexpr int kMaxRecords = 5;

void PutField(unsigned char* at, const char* name, char type, int length)
{
    std::memcpy(at, name, std::strlen(name));  // rest of the 11 bytes stays 0
    at[11] = static_cast<unsigned char>(type);
    at[16] = static_cast<unsigned char>(length);
}

// A small but whole table: header, field descriptors, records, 1A.
size_t TableImage(unsigned char* out, int records, uint32_t headerCount, std::mt19937_64& rng)
{
    std::memset(out, 0, kHeaderLength);
    out[0] = 0x03;
    out[1] = 124;  // last update 2024-06-01
    out[2] = 6;
    out[3] = 1;
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<unsigned char>(headerCount >> (8 * i));
    out[8] = kHeaderLength & 0xFF;
    out[9] = kHeaderLength >> 8;
    out[10] = kRecordLength & 0xFF;
    out[11] = kRecordLength >> 8;
    out[29] = 0x65;  // code page 866
    PutField(out + 32, "NAME", 'C', 30);
    PutField(out + 64, "CODE", 'N', 19);
    out[96] = 0x0D;
    size_t at = kHeaderLength;
    for (int r = 0; r < records; ++r) {
        unsigned char* rec = out + at;
        std::memset(rec, ' ', kRecordLength);
        char text[32];
        const int n = std::snprintf(text, sizeof text, "CLIENT %u", static_cast<unsigned>(rng() % 100000));
        std::memcpy(rec + 1, text, static_cast<size_t>(n));
        const int m = std::snprintf(text, sizeof text, "%19u", static_cast<unsigned>(rng() % 1000000));
        std::memcpy(rec + 31, text, static_cast<size_t>(m));
        at += kRecordLength;
    }
    out[at++] = 0x1A;
    return at;
}

void WriteAll(int fd, const void* data, size_t size, const std::string& name)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write " + name);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// Names mix case the way old DOS-era trees do; some other files carry
// "dbf" in a name that the table pattern must not take.
constexpr std::array<const char*, 4> kTableStems = {"tab", "TAB", "Clients", "sklad"};
constexpr std::array<const char*, 5> kTableExts = {".dbf", ".DBF", ".Dbf", ".dBF", ".dbF"};
constexpr std::array<const char*, 4> kOtherStems = {"doc", "DOC", "Memo", "idx"};
constexpr std::array<const char*, 12> kOtherExts = {".txt", ".ndx", ".cdx", ".fpt", ".NDX", ".CDX",
                                                    ".FPT", ".dbt", ".bak", ".dbf.bak", ".dbfx", ""};
constexpr std::array<const char*, 4> kFolderStems = {"dir", "Dir", "DATA", "arh"};

}  // namespace

std::string MakeTempRoot(const std::string& tag)
{
    std::string pattern = "/tmp/pelmark-bench-" + tag + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp " + pattern);
    return pattern;
}

void PrepareEmptyRoot(const std::string& root)
{
    if (::mkdir(root.c_str(), 0755) == 0)
        return;
    if (errno != EEXIST)
        Fail("mkdir " + root);
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr)
        Fail("opendir " + root);
    bool empty = true;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    if (!empty)
        throw std::runtime_error(root + " is not empty; the tree is built only in an empty folder");
}

TreeCounts BuildTree(const std::string& root, const TreeShape& shape)
{
    std::mt19937_64 rng(shape.seed);
    TreeCounts counts;

    // Folder 0 is the root; each later one goes under a random earlier one,
    // climbing to an ancestor when that would pass the depth limit, so the
    // tree is bushy near the top and a few levels deep.
    const size_t folderCount = static_cast<size_t>(shape.folders) + 1;
    std::vector<uint32_t> parent(folderCount, 0);
    std::vector<uint8_t> depth(folderCount, 0);
    std::vector<std::string> path(folderCount);  // relative to the root; "" for the root
    for (size_t i = 1; i < folderCount; ++i) {
        size_t p = static_cast<size_t>(rng() % i);
        while (depth[p] >= shape.maxDepth)
            p = parent[p];
        parent[i] = static_cast<uint32_t>(p);
        depth[i] = static_cast<uint8_t>(depth[p] + 1);
        char name[32];
        std::snprintf(name, sizeof name, "%s%05zu", kFolderStems[rng() % kFolderStems.size()], i);
        path[i] = path[p].empty() ? std::string(name) : path[p] + "/" + name;
    }

    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        Fail("open " + root);
    for (size_t i = 1; i < folderCount; ++i) {
        if (::mkdirat(rootFd, path[i].c_str(), 0755) != 0)
            Fail("mkdir " + path[i]);
        ++counts.folders;
    }

    // Exactly the asked numbers of tables and damaged tables, at shuffled
    // places among the files.
    const auto files = static_cast<size_t>(shape.files);
    const auto tables = static_cast<size_t>(static_cast<double>(files) * shape.tableShare + 0.5);
    const auto damaged = static_cast<size_t>(static_cast<double>(tables) * shape.damagedShare + 0.5);
    std::vector<Kind> kinds(files, Kind::Other);
    std::fill_n(kinds.begin(), tables, Kind::Healthy);
    std::fill_n(kinds.begin(), damaged, Kind::Damaged);
    std::shuffle(kinds.begin(), kinds.end(), rng);

    std::vector<uint32_t> perFolder(folderCount, 0);
    for (size_t j = 0; j < files; ++j)
        perFolder[rng() % folderCount] += 1;

    unsigned char image[kHeaderLength + kRecordLength * kMaxRecords + 1];
    const char kText[] = "Pelmark bench filler\r\n";
    const size_t step = std::max<size_t>(files / 20, 1);
    size_t made = 0;
    for (size_t f = 0; f < folderCount; ++f) {
        if (perFolder[f] == 0)
            continue;
        const int dirFd = f == 0 ? ::dup(rootFd) : ::openat(rootFd, path[f].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            Fail("open " + path[f]);
        for (uint32_t k = 0; k < perFolder[f]; ++k, ++made) {
            const Kind kind = kinds[made];
            char name[64];
            if (kind == Kind::Other) {
                std::snprintf(name, sizeof name, "%s%07zu%s", kOtherStems[rng() % kOtherStems.size()], made,
                              kOtherExts[rng() % kOtherExts.size()]);
            } else {
                std::snprintf(name, sizeof name, "%s%07zu%s", kTableStems[rng() % kTableStems.size()], made,
                              kTableExts[rng() % kTableExts.size()]);
            }
            const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                Fail("create " + path[f] + "/" + name);
            if (kind == Kind::Other) {
                // Most other files are empty; a text file gets a line.
                if (std::strstr(name, ".txt") != nullptr) {
                    WriteAll(fd, kText, sizeof kText - 1, name);
                    counts.bytes += static_cast<int64_t>(sizeof kText - 1);
                }
            } else {
                const int records = 1 + static_cast<int>(rng() % kMaxRecords);
                uint32_t headerCount = static_cast<uint32_t>(records);
                if (kind == Kind::Damaged) {
                    // Mostly a count left behind by an append that did not
                    // finish; sometimes one too small.
                    headerCount = records > 1 && rng() % 4 == 0 ? records - 1 : records + 1 + rng() % 3;
                    ++counts.damaged;
                }
                const size_t size = TableImage(image, records, headerCount, rng);
                WriteAll(fd, image, size, name);
                counts.bytes += static_cast<int64_t>(size);
                ++counts.tables;
            }
            // No fsync: the tree is scratch, and a million flushes would
            // make building it the slowest part by far.
            if (::close(fd) != 0)
                Fail("close " + std::string(name));
            ++counts.files;
            if ((made + 1) % step == 0)
                Progress("building tree: " + Count(static_cast<int64_t>(made + 1)) + " of " +
                         Count(static_cast<int64_t>(files)) + " files");
        }
        ::close(dirFd);
    }
    ::close(rootFd);
    ProgressDone();
    return counts;
}

}  // namespace bench
