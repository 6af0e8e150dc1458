#pragma once
// The trees of tables the pelmark-check tests walk, and what the program
// should say about each table.

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark::test {

inline constexpr const char* kRepairable = "повреждена, можно восстановить";
inline constexpr const char* kTooDamaged = "слишком сильно повреждена";
// A torn last record after whole ones, which --cut-fragment can cut off.
inline constexpr const char* kTornCuttable = "слишком сильно повреждена; отрезать обрывок: --cut-fragment";

struct TreeTable {
    std::string relative;  // below the tree's root
    TableSpec layout;
    const char* verdict;   // nullptr: healthy, no line
};

// Verdicts compare by their text: a constant's literal may have a copy of
// its own in every file that uses it.
inline bool HasVerdict(const TreeTable& t, std::string_view verdict)
{
    // A verdict, whatever way out follows it.
    return t.verdict != nullptr && std::string_view(t.verdict).rfind(verdict, 0) == 0;
}

TableSpec Layout(uint32_t headerCount, uint32_t records, uint32_t tornBytes = 0, bool endMarker = true);

// Healthy tables (one without the end marker), three that can be repaired
// (one two folders down, one whose count is too small), one torn.
const std::vector<TreeTable>& MixedTables();

// A damaged table that a test locks from another process.
inline constexpr const char* kLockedName = "LOCKED.DBF";

// The mixed tables, LOCKED.DBF, README.DBF (named like a table, but text)
// and notes.txt. Returns the root.
std::string BuildMixedTree(const TempDir& dir, const std::string& under = "tree");

// Files matching *.DBF in the mixed tree.
inline constexpr int kMixedChecked = 8;

void WriteTables(const std::string& root, const std::vector<TreeTable>& tables);

// Every file below `root` (relative path -> bytes), folders walked by name.
std::map<std::string, std::string> Snapshot(const std::string& root);

std::vector<std::string> Lines(const std::string& text);

// The line pelmark-check prints for a judged table.
std::string JudgedLine(const std::string& path, uint32_t headerCount, int64_t actual, const std::string& verdict);

std::string SummaryLine(int checked, int damaged, int repairable, int tooDamaged, int errors, int lost = 0);

}  // namespace pelmark::test
