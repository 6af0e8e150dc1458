/*
 * Wraps each file the real POSIX host opens in a FaultyTable that forwards every call but first
 * consults the owning FaultyHost's fields, throwing the configured EInOutError code or running a
 * hook at fixed points. openFile is the single entry, so every file a FaultyHost opens is
 * affected. Those wrappers hold a reference to the host, which must outlive them.
 */
#include "support/FaultyHost.h"

namespace pelmark::test {

namespace {

class FaultyTable : public DataFile {
public:
    FaultyTable(std::unique_ptr<DataFile> real, FaultyHost& host) : real_(std::move(real)), host_(host) {}
    int64_t size() const override { return real_->size(); }
    int64_t refreshSize() override
    {
        // The hook runs before the real size is reread, so a file changed inside the hook is seen
        // by this look.
        if (host_.beforeSecondLook)
            host_.beforeSecondLook();
        return real_->refreshSize();
    }
    FileIdentity identity() const override { return real_->identity(); }
    FileOwner owner() const override { return real_->owner(); }
    FileStamp stamp() const override { return real_->stamp(); }
    uint32_t permissions() const override { return real_->permissions(); }
    uint64_t linkCount() const override { return real_->linkCount(); }
    void copyInto(AtomicFile& target, const DataFile* attributesOf, const BetweenPieces& betweenPieces) override
    {
        // Throws before the real copy starts, so the target gets nothing from this file. afterCopy
        // runs only once the real copy has returned.
        if (host_.copyFailsWith != 0)
            throw EInOutError(host_.copyFailsWith);
        real_->copyInto(target, attributesOf, betweenPieces);
        if (host_.afterCopy)
            host_.afterCopy();
    }
    int descriptor() const override { return real_->descriptor(); }
    void truncate(int64_t size) override { real_->truncate(size); }
    void dropCached(int64_t offset, int64_t length) noexcept override { real_->dropCached(offset, length); }
    void readBlock(int64_t offset, void* buffer, size_t count) override { real_->readBlock(offset, buffer, count); }
    bool holdsOnlyZeros() override { return real_->holdsOnlyZeros(); }
    // writes is shared by every file this host opened and only grows while writeFailsWith is set.
    // With writeFailsWith at 5 and writes at 0, the first call throws and leaves writes at 1, and
    // every later call goes through.
    void writeBlock(int64_t offset, const void* buffer, size_t count) override
    {
        // Only the first write fails: a rollback that follows may go through.
        if (host_.writeFailsWith != 0 && host_.writes++ == 0)
            throw EInOutError(host_.writeFailsWith);
        real_->writeBlock(offset, buffer, count);
    }
    void sync() override
    {
        if (host_.syncFailsWith != 0)
            throw EInOutError(host_.syncFailsWith);
        real_->sync();
    }
    void close() override { real_->close(); }

private:
    std::unique_ptr<DataFile> real_;
    FaultyHost& host_;
};

}  // namespace

std::unique_ptr<DataFile> FaultyHost::openFile(const FileRef& file, OpenMode mode)
{
    // A failing open throws before it is counted. beforeTake runs only for a ReadWrite open and
    // before the real open, so whatever the hook changes is what the take sees.
    if (openFailsWith != 0)
        throw EInOutError(openFailsWith);
    (mode == OpenMode::ReadWrite ? writeOpens : readOpens) += 1;
    if (mode == OpenMode::ReadWrite && beforeTake)
        beforeTake();
    return std::make_unique<FaultyTable>(PosixHostFiles::openFile(file, mode), *this);
}

}  // namespace pelmark::test
