#pragma once
// The yardstick for the scan: the least a walk can do and still look at
// every table the way the scan must, that is list every folder with
// readdir and, for each *.dbf name, open it, read its first 32 bytes and its
// last byte, and close it. No attributes, no locks, no second open.

#include <cstdint>
#include <string>

namespace bench {

struct PlainWalk {
    int64_t folders = 0;  // below the root
    int64_t files = 0;    // entries that are not folders
    int64_t tables = 0;   // *.dbf names, any case, opened and read
    int64_t damaged = 0;  // of those, header count disagrees with the size
    uint64_t digest = 0;  // of the bytes read, so none of the reads is idle
};

// Throws std::runtime_error when the root cannot be listed or a table
// cannot be read.
PlainWalk WalkPlain(const std::string& root);

}  // namespace bench
