#include "check/CheckOptions.h"

#include "platform/HostFiles.h"

#include <string_view>

namespace pelmark::check {

CheckOptions ParseCheckOptions(int argc, char** argv)
{
    CheckOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.folders.emplace_back(arg);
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
