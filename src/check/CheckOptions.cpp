#include "check/CheckOptions.h"

#include "check/LookAheadPool.h"
#include "platform/HostFiles.h"

#include <charconv>
#include <string_view>

namespace pelmark::check {

namespace {

int JobsFrom(std::string_view text)
{
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs)
        throw UsageError("-j ждёт число от 1 до " + std::to_string(kMaxJobs) + ", а не «" + std::string(text) + "»");
    return jobs;
}

}  // namespace

CheckOptions ParseCheckOptions(int argc, char** argv)
{
    CheckOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.folders.emplace_back(arg);
        } else if (arg == "-j" || arg == "--jobs") {
            if (i + 1 >= argc)
                throw UsageError(std::string(arg) + " ждёт число (см. --help)");
            options.jobs = JobsFrom(argv[++i]);
        } else if (arg.rfind("--jobs=", 0) == 0) {
            options.jobs = JobsFrom(arg.substr(7));
        } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2 && arg[2] != '-') {
            options.jobs = JobsFrom(arg.substr(2));
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--repair") {
            options.repair = true;
        } else if (arg == "--yes") {
            options.yes = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw UsageError("неизвестный параметр " + std::string(arg) + " (см. --help)");
        }
    }
    if (options.help || options.version)
        return options;
    // --yes changes tables; it is never taken to mean --repair by itself.
    if (options.yes && !options.repair)
        throw UsageError("--yes действует только вместе с --repair");
    if (options.folders.empty())
        throw UsageError("не указана папка (см. --help)");
    return options;
}

void RequireFolders(const std::vector<std::string>& folders)
{
    PosixHostFiles host;
    for (const std::string& folder : folders) {
        if (!host.folderExists(folder))
            throw UsageError("нет такой папки: " + folder);
    }
}

}  // namespace pelmark::check
