#pragma once
// A fragment after a table's last record: what a crash leaves when a write
// stopped inside a record at the very end. It can be cut off where the
// field list confirms the record length, the fragment is shorter than a
// record, and the records before it are whole (neither zeros nor an
// append cut short: then it is part of worse damage). Only where the
// header's count is wrong: a table whose count is right and that ends in
// a fragment is healthy by its size rule, and nothing is offered.

#include "platform/HostFiles.h"
#include "repair/look/TableProbes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmark {

struct Fragment {
    int64_t start = 0;   // where it begins: right after the last whole record
    int64_t bytes = 0;   // its length, an end marker after it not counted
    int64_t records = 0; // the whole records before it
    bool endMarker = false;
    std::vector<unsigned char> tail;  // the file from `start` to its end, marker included
};

// The fragment an open, probed table of `size` ends in, where it may be
// cut; none where there is none, or where cutting it is not the way.
std::optional<Fragment> CuttableFragment(DataFile& table, const TableProbe& probe, int64_t size);

}  // namespace pelmark
