#pragma once
// Steps the host-layer tests take again and again: the code of the
// EInOutError a step raises, and a file's copy put in place as a backup or
// a restore puts it.

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/HostFiles.h"

#include <functional>

namespace pelmark::test {

// 0 when `step` raises nothing.
inline int IoCodeOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const EInOutError& e) {
        return e.errorCode();
    }
    return 0;
}

inline void CopyTo(DataFile& file, const FileRef& target)
{
    AtomicFile copy(target);
    file.copyInto(copy);
    copy.commit();
}

}  // namespace pelmark::test
