#include "repair/ReportFile.h"

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pelmark {

namespace {

std::string JoinReport(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

// false when a write failed or stopped short.
bool WriteText(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void WriteReportFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::string temp = path + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        throw EFCreateError(path);
    // mkostemp makes the file 0600; a report is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);

    const bool written = WriteText(fd.get(), JoinReport(lines)) && ::fsync(fd.get()) == 0 && fd.closeChecked() == 0;
    if (!written) {
        fd.reset();
        ::unlink(temp.c_str());
        throw EWriteError();
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EFCreateError(path);
    }
    try {
        SyncFolderOf(FileRef::path(path));
    } catch (const EInOutError&) {
        // The report is in place; only its flush to disk is in doubt.
    }
}

void DeleteReportFile(const std::string& path)
{
    ::unlink(path.c_str());
}

std::vector<std::string> SplitReportText(const std::string& text)
{
    std::vector<std::string> lines;
    const size_t end = std::min(text.size(), text.find('\0'));
    size_t start = 0;
    size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::vector<std::string> ReadReportFile(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return {};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return SplitReportText(text);
}

void AppendReportFile(const std::string& path, const std::vector<std::string>& lines)
{
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd.valid())
        throw EFCreateError(path);
    if (!WriteText(fd.get(), JoinReport(lines)) || ::fsync(fd.get()) != 0 || fd.closeChecked() != 0)
        throw EWriteError();
}

}  // namespace pelmark
