#pragma once
// A file put in place of another in one step. Its bytes go to a new file
// beside the target, named ".NAME.pelmark-XXXXXX" (never a table's name nor
// a backup's), readable and writable by its owner alone until the caller
// gives it a mode; only commit() renames it over the target. Every other
// way out removes it, so nothing half-written is ever published under the
// target's name.

#include "platform/Fd.h"
#include "platform/FileRef.h"

#include <chrono>
#include <string>
#include <string_view>

namespace pelmark {

class AtomicFile {
public:
    // Creates the temporary file beside `target`, whose folder must outlive
    // this object. Throws EInOutError.
    explicit AtomicFile(const FileRef& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, open for writing (until flush()).
    int fd() const { return fd_.get(); }
    const FileRef& target() const { return target_; }
    const FileRef& temporary() const { return temporary_; }

    // Puts its bytes on disk and closes it. Throws EInOutError.
    void flush();
    // flush(), then renames it over the target and flushes the folder.
    // Throws EInOutError; the target is then as it was.
    void commit();

    // How a commit that keeps what stood under the target's name put it.
    enum class Placed {
        Fresh,      // nothing stood there
        Exchanged,  // what stood there now waits under the temporary name
        Replaced,   // the file system exchanges no names: what stood there is gone
    };
    // flush(), then puts the file under the target's name in one step,
    // exchanging names with what stood there (RENAME_EXCHANGE) where the
    // file system can, so that it can be put back; renames over it where
    // not. Throws EInOutError; the target is then as it was.
    Placed commitExchanging();
    // After Exchanged: puts back what stood there and removes this file.
    // False when the names could not be exchanged again (both stay).
    bool undoExchange() noexcept;
    // After Exchanged: removes what stood there, now under the temporary
    // name. A removal that fails leaves it for the walk to name as a copy
    // left behind.
    void dropDisplaced() noexcept;

private:
    FileRef target_;
    FileRef temporary_;
    Fd fd_;
    bool flushed_ = false;
    bool committed_ = false;
    bool exchanged_ = false;
};

// A name that AtomicFile gives its temporary files.
bool IsAtomicFileTemporary(std::string_view name);

// ".NAME" + `mark` + six random letters beside `target` (`mark` and the
// letters alone when NAME is too long to take them): a name of the
// program's own, which no table, backup or report ever has.
FileRef PrivateNameBeside(const FileRef& target, std::string_view mark);
// The name is one PrivateNameBeside gives with `mark`.
bool HasPrivateMark(std::string_view name, std::string_view mark);

// A temporary file is written in one go, and its last change is the copy of
// its times at the end; one unchanged this long belongs to no live program.
inline constexpr std::chrono::seconds kStaleTemporaryAge{15 * 60};

}  // namespace pelmark
