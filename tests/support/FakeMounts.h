#pragma once
// A mount table made up by a test: drive letters onto temporary folders.

#include "platform/Drives.h"

namespace pelmark::test {

class FakeMounts : public MountSource {
public:
    std::vector<MountEntry> mounts{{"/", "ext4", true, false}};
    std::vector<MountEntry> readMounts() const override { return mounts; }

    // A fixed disk at `folder`; letters follow mount-point order.
    void add(const std::string& folder, const std::string& fsType = "ext4", bool block = true, bool removable = false)
    {
        mounts.push_back({folder, fsType, block, removable});
    }
};

}  // namespace pelmark::test
