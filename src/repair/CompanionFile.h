#pragma once
// A file that belongs to a table and sits beside it under the table's own
// stem: an index built over it, or the file that holds its memo texts.

#include <cstdint>
#include <string>

namespace pelmark {

struct CompanionFile {
    std::string name;  // as the folder lists it
    std::string kind;  // its extension in lower case: "cdx", "mdx", "ntx", "ndx", "idx", "dbt", "fpt"
};

// What a memo file's header says about where the next memo goes.
struct MemoVerdict {
    bool readable = false;  // the header could be read and makes sense
    std::string problem;    // why it could not, when !readable
    uint64_t nextFreeBlock = 0;
    uint32_t blockSize = 0;
    int64_t size = 0;
    uint64_t blocksBySize = 0;  // the blocks the file's size takes, rounded up
    // New memos would go where old ones are: the next free block lies
    // inside the file.
    bool damaged = false;
};

// One memo file looked at, for the views that report them.
struct MemoFinding {
    std::string path;       // the memo file, as the walk names it
    std::string tablePath;  // its table
    CompanionFile file;
    MemoVerdict verdict;
};

}  // namespace pelmark
