/*
 * Runs outside programs through the shell: std::system for yes-or-no checks and exit statuses, and
 * popen to capture standard output. Output that is not captured, and every command's standard
 * error, is sent to /dev/null.
 */
#include "check/ForeignWriters.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace pelmark::test {

bool PythonDbfThere()
{
    return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
}

bool ToolThere(const std::string& name)
{
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

int RunDbfScript(const std::string& folder, const std::string& body, const std::string& arguments)
{
    const std::string script = folder + "/script.py";
    // The temporary stream is flushed and closed at the end of this statement, before python3
    // reads the script.
    std::ofstream(script) << "import dbf, sys, warnings\n"
                             "warnings.simplefilter('ignore')\n"
                          << body;
    const std::string command = "cd '" + folder + "' && /usr/bin/python3 script.py " + arguments + " >/dev/null 2>&1";
    // The raw value std::system returns, 0 only when the script exits with 0.
    const int status = std::system(command.c_str());
    ::unlink(script.c_str());
    return status;
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    // pclose is the deleter, so the pipe is closed on every return; if popen fails, the output is
    // empty.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    while (const size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), n);
    return output;
}

}  // namespace pelmark::test
