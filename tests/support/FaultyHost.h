#pragma once
// The real host with chosen calls made to fail, for the faults a test cannot
// make happen for real (a failing copy, a short write).

#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include <functional>

namespace pelmark::test {

class FaultyHost : public PosixHostFiles {
public:
    int copyFailsWith = 0;        // an EInOutError code for a copy, 0 for none
    int deleteFailsWith = 0;      // errno
    int writeFailsWith = 0;       // EInOutError code for writeBlock
    int syncFailsWith = 0;        // EInOutError code for sync
    int writes = 0;
    int openFailsWith = 0;        // EInOutError code for any open
    int readOpens = 0;            // tables opened to be read
    int writeOpens = 0;           // tables taken for writing
    // Runs just before a table is taken for writing (after it was judged).
    std::function<void()> beforeTake;
    // Runs just before an open table's size is looked at again.
    std::function<void()> beforeSecondLook;
    // Runs once a table's copy is made, before it is put in place.
    std::function<void()> afterCopy;

    int deleteFile(const FileRef& file) override
    {
        return deleteFailsWith != 0 ? deleteFailsWith : PosixHostFiles::deleteFile(file);
    }
    std::unique_ptr<DataFile> openFile(const FileRef& file, OpenMode mode) override;
};

}  // namespace pelmark::test
