/*
 * Builds test folders of tables on disk and reads back what is there, for comparing with what
 * pelmark-check printed. WriteTables turns each TreeTable's layout into bytes under a root, making
 * its parent folders first. BuildMixedTree adds a table under kLockedName, a non-table named like
 * one and a text file to MixedTables. Snapshot keys every entry under a root by its relative path,
 * so two trees, or one tree before and after a run, compare as maps. Lines, JudgedLine and
 * SummaryLine build the text that output lines are compared against.
 */
#include "check/CheckTree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace pelmark::test {

TableSpec Layout(uint32_t headerCount, uint32_t records, uint32_t tornBytes, bool endMarker)
{
    TableSpec s;
    s.headerCount = headerCount;
    s.records = records;
    s.tornBytes = tornBytes;
    s.endMarker = endMarker;
    return s;
}

const std::vector<TreeTable>& MixedTables()
{
    // Built once on first use; every call returns the same vector. It holds two healthy tables
    // (one without an end marker), three repairable ones and one torn one.
    static const std::vector<TreeTable> tables = {
        {"HEALTHY.DBF", Layout(3, 3), nullptr},
        {"NOMARK.DBF", Layout(4, 4, 0, false), nullptr},
        {"ORDERS.DBF", Layout(12, 10), kRepairable},
        {"sub/deep/Clients.dbf", Layout(7, 4), kRepairable},
        {"SHORT.dBf", Layout(2, 3), kRepairable},
        {"TORN.DBF", Layout(5, 4, 7), kTornCuttable},
    };
    return tables;
}

void WriteTables(const std::string& root, const std::vector<TreeTable>& tables)
{
    for (const TreeTable& t : tables) {
        // The last slash splits off the folders, so "sub/deep/Clients.dbf" makes root/sub, then
        // root/sub/deep, before the file is written.
        const auto slash = t.relative.rfind('/');
        if (slash != std::string::npos) {
            std::string folder = root;
            std::istringstream parts(t.relative.substr(0, slash));
            std::string part;
            while (std::getline(parts, part, '/')) {
                folder += "/" + part;
                // EEXIST is passed over so tables sharing a folder, or a second call on one root,
                // do not fail.
                if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                    Must(-1, "mkdir");
            }
        }
        WriteFile(root + "/" + t.relative, TableBytes(t.layout));
    }
}

std::string BuildMixedTree(const TempDir& dir, const std::string& under)
{
    const std::string root = dir.makeDir(under);
    WriteTables(root, MixedTables());
    WriteFile(root + "/" + kLockedName, TableBytes(Layout(9, 6)));
    WriteFile(root + "/README.DBF", "Not a table, only named like one.\n");
    WriteFile(root + "/notes.txt", "notes\n");
    return root;
}

namespace {

void SnapshotInto(const std::string& root, const std::string& relative, std::map<std::string, std::string>& files)
{
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened adds nothing, so the snapshot shows no entry for what it
    // holds.
    if (d == nullptr)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        ::lstat((root + "/" + rel).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            SnapshotInto(root, rel, files);
        } else if (S_ISREG(st.st_mode)) {
            files[rel] = ReadFile(root + "/" + rel);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink((root + "/" + rel).c_str(), target, sizeof target);
            // readlink does not end the name with a NUL, so only n bytes are taken; a failed
            // readlink records an empty target.
            files[rel] = "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else {
            // Not opened, so a FIFO cannot block the snapshot.
            files[rel] = "special file";  // a FIFO, say: never opened
        }
    }
    ::closedir(d);
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    SnapshotInto(root, "", files);
    return files;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on '\n' alone, leaving any '\r' on its line; a final break adds no empty line, so
    // "a\nb\n" gives {"a", "b"} and "" gives none.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JudgedLine(const std::string& path, uint32_t headerCount, int64_t actual, const std::string& verdict)
{
    return path + " — записей в заголовке: " + std::to_string(headerCount) + ", фактически: " +
           std::to_string(actual) + " — " + verdict;
}

std::string SummaryLine(int checked, int damaged, int repairable, int tooDamaged, int errors, int lost)
{
    // The lost part appears only when lost > 0: SummaryLine(1, 1, 1, 0, 0) ends "слишком сильно
    // повреждено: 0), ошибок: 0".
    return "Проверено файлов: " + std::to_string(checked) + ", повреждено: " + std::to_string(damaged) +
           " (можно восстановить: " + std::to_string(repairable) + ", слишком сильно повреждено: " +
           std::to_string(tooDamaged) + (lost > 0 ? ", потеряно: " + std::to_string(lost) : std::string()) +
           "), ошибок: " + std::to_string(errors);
}

}  // namespace pelmark::test
