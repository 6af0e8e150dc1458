#pragma once
// Results go to stdout as "label   value" lines with the values in one
// column; progress goes to stderr so that stdout stays the results alone.

#include <cstdint>
#include <string>

namespace bench {

void Line(const std::string& label, const std::string& value);
void Heading(const std::string& title);
void Progress(const std::string& text);  // overwrites itself on a terminal
void ProgressDone();

std::string Seconds(double s);
std::string Rate(double perSecond, const char* unit);
std::string Count(int64_t n);  // 1000000 -> "1 000 000"
std::string Kilobytes(int64_t kb);
std::string Fixed(double v, int decimals);

}  // namespace bench
