#pragma once
// Builds a synthetic tree of folders, dBASE tables and other files: the
// same tree for the same shape and seed, so runs compare.

#include <cstdint>
#include <string>

namespace bench {

struct TreeShape {
    int64_t folders = 2000;  // below the root
    int64_t files = 100000;
    double tableShare = 0.05;
    double damagedShare = 0.0;  // of the tables
    int maxDepth = 6;           // folder levels below the root
    uint64_t seed = 1;
};

struct TreeCounts {
    int64_t folders = 0;  // below the root
    int64_t files = 0;    // every file, tables included
    int64_t tables = 0;   // named *.dbf in any case, all of them real tables
    int64_t damaged = 0;  // tables whose header count disagrees with the size
    int64_t bytes = 0;
};

// `root` must exist and be empty. Throws std::runtime_error.
TreeCounts BuildTree(const std::string& root, const TreeShape& shape);

// A fresh empty folder under /tmp.
std::string MakeTempRoot(const std::string& tag);

// Makes `root` if missing; refuses one that holds anything.
void PrepareEmptyRoot(const std::string& root);

}  // namespace bench
