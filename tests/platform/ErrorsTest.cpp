/*
 * Checks that errno values map onto the program's own I/O codes and the texts shown for them, and
 * when a message gains a closing full stop.
 */
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pelmark {
namespace {

TEST(Errors, ErrnoMapsToTheProgramsCodesAndTexts)
{
    struct Case {
        int err;
        int code;
        const char* text;
    };
    // Several errnos share one code, as ENOSPC and EDQUOT both give 112. A code with no text of
    // its own reads "I/O error N".
    const Case cases[] = {
        {ENOENT, 2, "File not found"},       {ENOTDIR, 3, "Invalid filename"},
        {ENAMETOOLONG, 3, "Invalid filename"}, {ELOOP, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},  {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},   {EPERM, 5, "File access denied"},
        {EROFS, 5, "File access denied"},    {EBUSY, 32, "I/O error 32"},
        {ETXTBSY, 32, "I/O error 32"},       {ENOSPC, 112, "I/O error 112"},
        {EDQUOT, 112, "I/O error 112"},      {EIO, 1117, "I/O error 1117"},
        {EEXIST, 10017, "I/O error 10017"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(IoCodeFromErrno(c.err), c.code);
        const EInOutError e(IoCodeFromErrno(c.err));
        EXPECT_EQ(e.kindName(), "EInOutError");
        EXPECT_EQ(e.text(), c.text);
    }
    // Codes 100 and 101 come from no errno in the table above, yet each has its own text.
    EXPECT_EQ(EInOutError(100).text(), "Read beyond end of file");
    EXPECT_EQ(EInOutError(101).text(), "Disk full");
}

// '2' is 0x32 and '/' is 0x2F, so both get a stop. '.' is 0x2E and ')' is 0x29, so neither does.
// An empty text stays empty.
TEST(Errors, FullStopOnlyAfterACharacterAbove2E)
{
    EXPECT_EQ(WithFullStop("I/O error 32"), "I/O error 32.");
    EXPECT_EQ(WithFullStop("Disk full."), "Disk full.");
    EXPECT_EQ(WithFullStop("odd)"), "odd)");
    EXPECT_EQ(WithFullStop("x/"), "x/.");
    EXPECT_EQ(WithFullStop(""), "");
}

}  // namespace
}  // namespace pelmark
