#pragma once
// Every kind of damage the program knows, in the order the walk tells them
// for one table: the table's own count first, then the files beside it. A
// new kind is a file of its own in this folder and one line in Kinds.cpp.

#include "repair/kinds/DamageKind.h"

#include <string>
#include <vector>

namespace pelmark {

const std::vector<const DamageKind*>& AllKinds();

// The kind whose file is the table itself: it decides what a backup is of
// when no other kind claims it.
const DamageKind& TablesOwnKind();

// Adds a kind after the others, before any walk starts (the tests' own).
void RegisterKind(const DamageKind& kind);

// Takes a file beside a table for its repair, and the table with it (the
// file belongs to the table: while another program holds the table, it may
// be writing that file too). Throws EInOutError, code 32 while another
// program holds either, or when the file was replaced since it was judged.
HeldFile TakeBesideItsTable(HostFiles& host, const FileRef& table, const FileFinding& finding);

// A damaged file told without being taken: whether another program has it
// open (a lease taken and let go at once on `reading`, its only descriptor
// here), and who, where a Samba server on this machine tells.
void LookForOtherOpens(HostFiles& host, DataFile& reading, FileFinding& finding);

// ", открыта другой программой" and, where a Samba server told, who has it
// open: what a line adds beside the verdict of a file another program has
// open. Empty for any other.
std::string OpenElsewhereWords(const FileFinding& finding, NameStyle style);

// The kinds as the look asks them, the table's own first.
std::vector<const KindLook*> KindLooks();

}  // namespace pelmark
