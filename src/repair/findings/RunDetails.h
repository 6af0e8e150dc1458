#pragma once
// What one walk of the window met that needs attention, for a person: the
// details its end window shows, one entry per file or folder, grouped by
// what there is to do about it:
//
//   Исправлено:             the backup, and the indexes to rebuild
//   Осталось повреждённым:  the facts and one plain reason
//   Не прочитано:           folders and files that could not be read
//   Не проверено:           file systems not entered
//   Для сведения:           healthy files worth knowing about, leftovers
//
// Paths whole and absolute, in the walk's order within each group. A drive
// walked as a user meets many system folders it may not read: the first
// ten are named, then how many more, and they never hide a table.

#include "repair/findings/DetailsSection.h"
#include "repair/findings/FindingCollector.h"

#include <string>
#include <vector>

namespace pelmark {

class RunDetails {
public:
    RunDetails();
    RunDetails(const RunDetails&) = delete;
    RunDetails& operator=(const RunDetails&) = delete;

    // Where the walk's events go.
    FindingCollector& events() { return collector_; }

    // The groups so far that have entries (what is held back is finished
    // first); none when nothing needs attention.
    Details sections();

private:
    void add(const Finding& finding);
    void addFile(const FileFinding& file);

    FindingCollector collector_;
    std::vector<std::string> repaired_, damaged_, unread_, unchecked_, notices_;
    // Folders where a repair could see other programs' opens of a file only
    // by their locks (a network share, FUSE, another owner's file).
    std::vector<std::string> locksOnly_;
    int unreadableNamed_ = 0;
    int unreadableMore_ = 0;
};

// "и ещё N папок не прочитано", in the right form for N.
std::string MoreUnreadableFolders(int count);

// Why a file was left damaged, in a few plain words.
std::string PlainReason(const FileFinding& file);

}  // namespace pelmark
