#pragma once
// Where a repair names its backup: in REPORT.TXT, at once, as soon as the
// backup is in place and before its file changes, so that a crash from
// then on cannot lose the only list that names it. Both programs hand the
// scan one; a test hands it one of its own.

#include <memory>
#include <string>

namespace pelmark {

class BackupRecord {
public:
    virtual ~BackupRecord() = default;

    // A line about to be recorded, the record taken for it.
    class PendingLine {
    public:
        virtual ~PendingLine() = default;
        // Records it. Throws ERepairRefused when it cannot.
        virtual void write() = 0;
    };

    // Records the journal's line for a backup in place. Throws
    // ERepairRefused, its text ended by `unchanged` ("База данных не
    // изменена."), when it cannot; the file is then left as it was.
    virtual void record(const std::string& line, const std::string& unchanged) = 0;
    // The same in two steps, for a backup about to be put in place: what
    // keeps the record from taking the line is found here, before the
    // backup moves (ERepairRefused); the line goes in with write(). A
    // record that can take a line at any time needs no first step.
    virtual std::unique_ptr<PendingLine> prepare(const std::string& line, const std::string& unchanged);
    // Takes back a line this repair recorded that names a path where its
    // backup is not (its folder was moved meanwhile). Never throws.
    virtual void retract(const std::string& line) noexcept = 0;
};

// The report file at `path`.
class ReportRecord final : public BackupRecord {
public:
    explicit ReportRecord(std::string path) : path_(std::move(path)) {}
    void record(const std::string& line, const std::string& unchanged) override;
    // REPORT.TXT opened and locked before the backup moves.
    std::unique_ptr<PendingLine> prepare(const std::string& line, const std::string& unchanged) override;
    void retract(const std::string& line) noexcept override;

private:
    std::string path_;
};

}  // namespace pelmark
