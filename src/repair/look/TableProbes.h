#pragma once
// Two cheap looks at an open file before its header is judged: is it a
// table at all (larger than 65 bytes, starting with an accepted version
// byte), and does it end with the end-of-file marker 1A. Neither looks at
// locks; a failing read raises EInOutError.

#include "platform/HostFiles.h"
#include "repair/format/TableHeader.h"

#include <vector>

namespace pelmark {

struct TableProbe {
    bool isTable = false;
    bool hasEndMarker = false;  // looked at only for a table
    TableHeader header;         // the first 32 bytes, read only for a table
    // The header as far as the first read reached (its field descriptors,
    // when they fit in it), up to the header's length: read with the
    // version byte, in the same read.
    std::vector<unsigned char> head;
    // The file's last bytes, as many as two records and the marker take (or
    // the whole file, if it is shorter): read with the last byte, in the
    // same read, for the look at a tail of zeros and at a last record cut
    // short. Only for a table.
    std::vector<unsigned char> tail;
};

TableProbe ProbeOpenTable(DataFile& file);

}  // namespace pelmark
