#pragma once
// What a path on pelmark-check's command line is: a folder to walk, one
// table to check, or something that can be neither.

#include <string>

namespace pelmark::check {

enum class StartKind {
    Folder,    // a folder, or a link to one (followed, as a walk's start)
    Table,     // a plain file: checked as a table, whatever its name
    Link,      // a link to something else: refused, the link is not the table
    Other,     // a FIFO, socket or device
    Missing,   // not there, or not to be looked at: `error` says why
};

struct StartArgument {
    StartKind kind = StartKind::Missing;
    int error = 0;  // errno, for Missing
};

StartArgument KindOfStart(const std::string& path);

}  // namespace pelmark::check
