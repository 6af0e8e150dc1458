#pragma once
// REPORT.TXT open and locked against the other programs of ours that read
// and write it, and still the file its name names.

#include "platform/Fd.h"
#include "repair/journal/ReportFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>

namespace pelmark {

// Read: a shared lock on a report that may be missing. Append: an exclusive
// lock on the report, made when missing. Modify: an exclusive lock on a
// report that may be missing, never made.
enum class Access { Read, Append, Modify };

// The mode of a new report: as the user's mask makes files, and in a folder
// a group shares (set-group-ID, where the group is the folder's) the
// group's to read and write too, whatever this member's own mask says:
// every member's repair appends to it.
mode_t NewReportMode(const std::string& path);

// A rewrite by the other program may have renamed a new file into place
// (or deleted the old one) while we waited for the lock: the lock is taken
// again on the file the name now names.
class LockedReport {
public:
    // Throws EFOpenError, EFCreateError.
    LockedReport(const std::string& path, Access access, std::chrono::milliseconds patience = kReportLockPatience,
                 const WhileWaiting& whileWaiting = {});

    bool exists() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // As it was once the lock was taken.
    const struct stat& status() const { return st_; }
    // This open made the file.
    bool created() const { return created_; }

    std::string readAll() const;
    void close();

private:
    bool openOnce(Access access, std::chrono::milliseconds patience, const WhileWaiting& whileWaiting);
    bool open(Access access);
    bool stillNamed() const;

    std::string path_;
    Fd fd_;
    struct stat st_ {};
    bool created_ = false;
};

}  // namespace pelmark
