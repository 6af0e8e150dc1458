/*
 * Writes aligned result lines and headings to stdout and progress to stderr, and formats numbers
 * for those lines. Every write is flushed so the two streams appear in order. Progress and
 * ProgressDone share progressOpen, which marks a progress line still waiting for its newline.
 */
#include "Report.h"

#include <unistd.h>

#include <cstdio>

namespace bench {

namespace {

constexpr int kLabelWidth = 28;
bool progressOpen = false;

}  // namespace

void Line(const std::string& label, const std::string& value)
{
    std::printf("%-*s %s\n", kLabelWidth, label.c_str(), value.c_str());
    std::fflush(stdout);
}

void Heading(const std::string& title)
{
    std::printf("\n%s\n", title.c_str());
    std::fflush(stdout);
}

void Progress(const std::string& text)
{
    if (::isatty(STDERR_FILENO)) {
        // On a terminal, the carriage return and the 70-column padding overwrite the previous
        // progress text.
        std::fprintf(stderr, "\r%-70s", text.c_str());
        progressOpen = true;
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

void ProgressDone()
{
    if (progressOpen) {
        std::fprintf(stderr, "\n");
        progressOpen = false;
    }
}

std::string Seconds(double s)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f s", s);
    return buf;
}

std::string Rate(double perSecond, const char* unit)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f %s/s", perSecond, unit);
    return buf;
}

std::string Count(int64_t n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes before each group of three digits counted from the right, so 1234567 gives
        // "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(' ');
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

std::string Kilobytes(int64_t kb)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld kB (%.2f MB)", static_cast<long long>(kb), kb / 1024.0);
    return buf;
}

std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace bench
