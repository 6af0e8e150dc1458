#pragma once
// pelmark-check --help and --version.

#include <string>

namespace pelmark::check {

std::string HelpText();
std::string VersionText();  // "pelmark-check 1.8"

}  // namespace pelmark::check
