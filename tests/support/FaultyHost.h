#pragma once
// The real host with chosen calls made to fail, for the faults a test cannot
// make happen for real (a failing copy, a short write).

#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include <functional>

namespace pelmark::test {

class FaultyHost : public PosixHostFiles {
public:
    int copyFailsWith = 0;        // an EInOutError code, 0 for none
    int deleteFailsWith = 0;      // errno
    int writeFailsWith = 0;       // EInOutError code for writeBlock
    int syncFailsWith = 0;        // EInOutError code for sync
    bool partialCopyLeftBehind = false;
    int writes = 0;
    int openFailsWith = 0;        // EInOutError code for any open
    int renameFailsWith = 0;      // errno

    void copyFile(const FileRef& source, const FileRef& target) override
    {
        if (copyFailsWith != 0)
            throw EInOutError(copyFailsWith);
        PosixHostFiles::copyFile(source, target);
    }
    int deleteFile(const FileRef& file) override
    {
        return deleteFailsWith != 0 ? deleteFailsWith : PosixHostFiles::deleteFile(file);
    }
    int renameFile(const FileRef& from, const FileRef& to) override
    {
        return renameFailsWith != 0 ? renameFailsWith : PosixHostFiles::renameFile(from, to);
    }
    std::unique_ptr<TableFile> openTable(const FileRef& file, OpenMode mode) override;
};

}  // namespace pelmark::test
