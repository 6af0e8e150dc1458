#include "check/ProgressLine.h"

#include "check/Printable.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace pelmark::check {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

size_t TerminalColumns()
{
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

}  // namespace

void ProgressLine::tickShown()
{
    const auto now = std::chrono::steady_clock::now();
    if (drawnOnce_ && now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    drawnOnce_ = true;
    draw();
}

void ProgressLine::draw()
{
    const std::string counts =
        "Проверено файлов: " + std::to_string(checked_) + ", таблиц: " + std::to_string(tables_) + " — ";
    // One column short of the width: a character in the last column makes
    // some terminals wrap, and the next \r would then miss the line.
    const size_t columns = TerminalColumns() - 1;
    const size_t used = CharacterCount(counts);
    if (used >= columns) {
        console_.status(TailColumns(counts, columns));
        return;
    }
    console_.status(counts + TailColumns(ShownName(folder_, NameStyle::Terminal), columns - used));
}

}  // namespace pelmark::check
