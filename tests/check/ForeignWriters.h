#pragma once
// Tables written by programs other than ours, and read back by them:
// python3-dbf, shapelib's tools and GDAL, where they are installed
// (scripts/setup.sh installs them; a test skips without them).

#include <string>

namespace pelmark::test {

bool PythonDbfThere();
// A program on PATH.
bool ToolThere(const std::string& name);

// Runs a python3-dbf script in `folder` with `arguments` (words safe for
// the shell) and removes it: its exit status.
int RunDbfScript(const std::string& folder, const std::string& body, const std::string& arguments);

// What a shell command writes to stdout (its stderr goes nowhere).
std::string CommandOutput(const std::string& command);

}  // namespace pelmark::test
