#pragma once
// How many records a table holds, from its records rather than from its
// size alone. The size rule (JudgeHeader) is taken first; two things a
// crash or a copy leaves behind then overrule it:
//
// - An end marker where the header's count puts it, with bytes after it:
//   old, deleted records some programs leave past the end without cutting
//   the file. The count is right, whatever follows: raising it over them
//   would bring deleted records back.
// - A tail of whole records of zero bytes: a file that grew before its
//   data reached the disk (or a copier that set the size first). Zero
//   bytes are no records: the count is the records before them, and a
//   record with any other byte is kept.
// - A last record cut short, its first bytes written and the rest zeros
//   (RecordLayout.h tells one, where the field list confirms the record
//   length): an append the crash stopped. The count is never raised to
//   take it in, and lowered past it only where zero records follow it (the
//   crash's tail); a count the size agrees with stands, with a notice.
// - Every record zeros where the header counts some: the records are lost,
//   and no count would bring them back.
//
// Notation: S the size, h the header length, R the record length, n the
// header's count.

#include "platform/HostFiles.h"
#include "repair/format/TableHeader.h"
#include "repair/look/TableProbes.h"

#include <cstdint>

namespace pelmark {

struct RecordCount {
    HeaderVerdict verdict;
    int64_t afterMarker = 0;  // bytes after a marker at the header's count: not counted
    int64_t zeroRecords = 0;  // whole records of zero bytes at the end: not counted
    int64_t unfinishedBytes = 0;  // a last record cut short (its length), counted or not
    bool recordsLost = false;     // the header counts records, and every one is zeros
};

// Judges an open, probed table of size `size`. Reads only where the size
// rule leaves room for doubt: a healthy table costs nothing beyond its
// probe, a tail of zeros is walked back in large reads. Throws EDivByZero
// for a record length of 0, EInOutError when a read fails.
RecordCount CountRecords(DataFile& file, const TableProbe& probe, int64_t size);

}  // namespace pelmark
