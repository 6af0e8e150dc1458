#pragma once
// What `pelmark --help` and `pelmark --version` print: to standard output,
// before any window or display is needed.

#include <string>

// The help text, naming where this program keeps REPORT.TXT.
std::string ProgramHelpText(const std::string& reportPath);

std::string ProgramVersionText();

// The answer to a command line that asks for help or the version, or
// nothing for any other (which the window takes as the folder to scan).
bool AnswerInformationRequest(int argc, char** argv);
