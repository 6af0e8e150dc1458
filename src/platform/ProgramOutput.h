#pragma once
// What another program of the system prints, for a question only it can
// answer (who has a file open on a Samba server). It is started by its full
// path, never looked up in PATH, with an environment of its own rather than
// ours, and nothing of ours but its arguments reaches it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

// The standard output of `program` run with `arguments`, when it exits
// with status 0 within `deadline`; none when it cannot be started, fails,
// or is late (it is then killed). Its standard input and error are
// /dev/null.
std::optional<std::string> ProgramOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds deadline);

}  // namespace pelmark
