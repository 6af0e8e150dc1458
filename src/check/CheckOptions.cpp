/*
 * Turns argv into CheckOptions in one pass from left to right. Each word is a folder, an option,
 * or the value of the option before it, which the parser takes by moving the index past it.
 * Options that take a value accept "--name VALUE" and "--name=VALUE", and -j also the joined
 * "-j4". After the pass, help and version skip the checks that tie options together, and every
 * error is thrown as a UsageError.
 */
#include "check/CheckOptions.h"

#include "repair/look/ahead/LookAheadPool.h"

#include <charconv>
#include <fstream>
#include <string_view>
#include <vector>

namespace pelmark::check {

namespace {

// The whole text must be an int from 1 to kMaxLookWorkers: "8" gives 8, "4x" fails the end check,
// and "0" or a number too large for an int is refused.
int JobsFrom(std::string_view text)
{
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxLookWorkers)
        throw UsageError("-j ждёт число от 1 до " + std::to_string(kMaxLookWorkers) + ", а не «" + std::string(text) + "»");
    return jobs;
}

// A pattern as given: a trailing "/" means folders only, and is kept.
std::string ExcludeFrom(std::string_view text)
{
    // Trailing slashes and dots are stripped only to see whether anything is left, so "/", "./"
    // and "." are refused, while the text returned keeps its slash.
    std::string_view bare = text;
    while (!bare.empty() && (bare.back() == '/' || bare.back() == '.'))
        bare.remove_suffix(1);
    if (bare.empty())
        throw UsageError("--exclude ждёт шаблон имени или пути (см. --help)");
    return std::string(text);
}

// --exclude-from: one pattern a line; blank lines and lines that begin
// with "#" are passed over.
std::vector<std::string> ExcludesFromFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw UsageError("--exclude-from: файл " + path + " не читается");
    std::vector<std::string> patterns;
    for (std::string line; std::getline(file, line);) {
        // Lines that end in CR LF give the same patterns as lines that end in LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A "#" after leading blanks still marks a comment, and a line of only spaces and tabs
        // counts as blank.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        patterns.push_back(ExcludeFrom(line));
    }
    // bad(), not fail(): getline stopping at the end of the file sets failbit, which is the normal
    // way out of the loop.
    if (file.bad())
        throw UsageError("--exclude-from: файл " + path + " не читается");
    return patterns;
}

// The value of an option that takes one: "--name VALUE" or "--name=VALUE".
// True when `arg` is that option; `i` then points at its last word.
bool TakeValue(std::string_view arg, std::string_view name, int argc, char** argv, int& i, std::string& value)
{
    // With the exact name, the next word is the value even when it starts with "-", and i moves
    // past it so the loop does not read it again.
    if (arg == name) {
        if (i + 1 >= argc)
            throw UsageError(std::string(name) + " ждёт значение (см. --help)");
        value = argv[++i];
        return true;
    }
    // The "=" test keeps "--exclude-from=x" from matching "--exclude", since "-" follows that
    // prefix; "--exclude=" gives an empty value.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

}  // namespace

CheckOptions ParseCheckOptions(int argc, char** argv)
{
    CheckOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        // Anything after "--", an empty word, a lone "-", and any word not starting with "-" is a
        // start folder.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.folders.emplace_back(arg);
        } else if (arg == "-j" || arg == "--jobs") {
            if (i + 1 >= argc)
                throw UsageError(std::string(arg) + " ждёт число (см. --help)");
            // The next word is taken as the number even if it looks like an option.
            options.jobs = JobsFrom(argv[++i]);
        } else if (arg.rfind("--jobs=", 0) == 0) {
            options.jobs = JobsFrom(arg.substr(7));
        } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2 && arg[2] != '-') {
            options.jobs = JobsFrom(arg.substr(2));
        } else if (TakeValue(arg, "--exclude", argc, argv, i, value)) {
            options.excludes.push_back(ExcludeFrom(value));
        } else if (TakeValue(arg, "--exclude-from", argc, argv, i, value)) {
            for (std::string& pattern : ExcludesFromFile(value))
                options.excludes.push_back(std::move(pattern));
        } else if (TakeValue(arg, "--metrics", argc, argv, i, value)) {
            if (value.empty())
                throw UsageError("--metrics ждёт имя файла (см. --help)");
            options.metricsFile = value;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--repair") {
            options.repair = true;
        } else if (arg == "--yes") {
            options.yes = true;
        } else if (arg == "--cut-fragment") {
            options.cutFragments = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-x" || arg == "--one-file-system") {
            options.crossMounts = false;
        } else if (arg == "--cross-mounts") {
            options.crossMounts = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw UsageError("неизвестный параметр " + std::string(arg) + " (см. --help)");
        }
    }
    // Returning here lets "--help" or "--version" run alone, with no folder and whatever else was
    // given.
    if (options.help || options.version)
        return options;
    // --yes changes tables; it is never taken to mean --repair by itself.
    if (options.yes && !options.repair)
        throw UsageError("--yes действует только вместе с --repair");
    if (options.cutFragments && !options.repair)
        throw UsageError("--cut-fragment действует только вместе с --repair");
    if (options.folders.empty())
        throw UsageError("не указана папка (см. --help)");
    return options;
}

}  // namespace pelmark::check
