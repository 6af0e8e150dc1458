/*
 * Turns the command line into an Options value, starting from the defaults in Options.h and the
 * compiled-in PELMARK_CHECK_EXE path, and prints the usage text. Each argument is compared with
 * the known options in turn. Its value comes either from a "--name=value" argument or from the
 * next argument, and the two number readers refuse any text that is not wholly a number in range.
 * Later options overwrite earlier ones, and the two conflicts between options are checked only
 * after every argument has been read. Every error is a std::runtime_error whose message names the
 * option and the refused text.
 */
#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// Reads `text` as a base-10 integer no smaller than `least`, and the text must be nothing but the
// number.
int64_t ToInteger(const std::string& option, const std::string& text, int64_t least)
{
    char* end = nullptr;
    // strtoll sets errno only when it fails, so a stale value left from an earlier call would make
    // good input look like an overflow.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12" passes, while "" and "12x" (end stops at 'x') are refused, as is "-1" when least is 0.
    if (text.empty() || *end != '\0' || errno != 0 || value < least)
        throw std::runtime_error(option + " wants a whole number >= " + std::to_string(least) + ", not '" + text +
                                 "'");
    return value;
}

// Reads a share from 0 to 1 inclusive. The range test is written as a negation so that a NaN,
// which fails both comparisons, is refused too, and "0.5x" is caught by the end check.
double ToShare(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.0 && value <= 1.0))
        throw std::runtime_error(option + " wants a share from 0 to 1, not '" + text + "'");
    return value;
}

}  // namespace

Options ParseOptions(int argc, char** argv)
{
    Options o;
    o.checkExe = PELMARK_CHECK_EXE;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        // Only arguments that start with "--" are split at their first '=', so "--files=500" gives
        // option "--files" and value "500". "-h=1" stays whole and so falls to the unknown-option
        // error.
        if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            hasValue = true;
        }
        // Gives the option's value: the inline one if there was an '=', otherwise the next
        // argument, with i advanced so the loop skips it. A value-taking option at the end of the
        // line throws.
        auto take = [&]() -> std::string {
            if (hasValue)
                return value;
            if (i + 1 >= argc)
                throw std::runtime_error(option + " wants a value");
            return argv[++i];
        };
        // Used by switches, so "--keep=yes" is refused rather than its value being ignored.
        auto flag = [&]() {
            if (hasValue)
                throw std::runtime_error(option + " takes no value");
        };

        if (option == "--help" || option == "-h") {
            flag();
            o.help = true;
        } else if (option == "--folders") {
            o.folders = ToInteger(option, take(), 0);
        } else if (option == "--files") {
            o.files = ToInteger(option, take(), 0);
        } else if (option == "--tables") {
            o.tableShare = ToShare(option, take());
        } else if (option == "--damaged") {
            o.damagedShare = ToShare(option, take());
        } else if (option == "--depth") {
            // Depth and the run counts must be at least 1, while folders, files and seed may be 0.
            o.maxDepth = static_cast<int>(ToInteger(option, take(), 1));
        } else if (option == "--seed") {
            // The seed goes through the signed reader, so it accepts 0 up to the largest int64_t
            // and not the whole uint64_t range.
            o.seed = static_cast<uint64_t>(ToInteger(option, take(), 0));
        } else if (option == "--root") {
            o.root = take();
        } else if (option == "--existing") {
            o.existing = take();
        } else if (option == "--keep") {
            flag();
            o.keep = true;
        } else if (option == "--tree-only") {
            flag();
            o.treeOnly = true;
        } else if (option == "--runs") {
            o.runs = static_cast<int>(ToInteger(option, take(), 1));
        } else if (option == "--part") {
            // The part name is matched exactly and is case-sensitive.
            const std::string p = take();
            if (p == "all")
                o.part = Part::All;
            else if (p == "both")
                o.part = Part::Both;
            else if (p == "scan")
                o.part = Part::Scan;
            else if (p == "plain")
                o.part = Part::Plain;
            else if (p == "check")
                o.part = Part::Check;
            else
                throw std::runtime_error("--part wants scan, plain, check, both or all, not '" + p + "'");
        } else if (option == "--check-exe") {
            o.checkExe = take();
        } else if (option == "--cold") {
            flag();
            o.cold = true;
        } else if (option == "--cold-runs") {
            o.coldRuns = static_cast<int>(ToInteger(option, take(), 1));
        } else if (option == "--network") {
            flag();
            o.network = true;
        } else if (option == "--network-runs") {
            o.networkRuns = static_cast<int>(ToInteger(option, take(), 1));
        } else if (option == "--no-parallel") {
            flag();
            o.parallel = false;
        } else if (option == "--no-lease") {
            flag();
            o.lease = false;
        } else if (option == "--no-syscalls") {
            flag();
            o.syscalls = false;
        } else if (option == "--memory") {
            flag();
            o.memory = true;
        } else if (option == "--quick") {
            // --quick and --memory-only each set both memory and timing, so whichever comes last
            // on the line decides. --memory alone leaves timing as it was.
            flag();
            o.memory = false;
            o.timing = true;
        } else if (option == "--memory-only") {
            flag();
            o.memory = true;
            o.timing = false;
        } else if (option == "--memory-sizes") {
            const std::string v = take();
            // The split is at the first comma: "10000,1000000" gives 10000 and 1000000, but
            // "1,2,3" leaves "2,3" for the second size, which ToInteger refuses. Both sizes must
            // be at least 1, and their order is not checked.
            const auto comma = v.find(',');
            if (comma == std::string::npos)
                throw std::runtime_error("--memory-sizes wants SMALL,LARGE");
            o.memorySmall = ToInteger(option, v.substr(0, comma), 1);
            o.memoryLarge = ToInteger(option, v.substr(comma + 1), 1);
        } else if (option == "--memory-repeats") {
            o.memoryRepeats = static_cast<int>(ToInteger(option, take(), 1));
        } else if (option == "--scan-child") {
            // Per the help text, the memory part sets this when it starts the program again as its
            // child.
            o.scanChild = take();
        } else {
            // Anything unmatched ends parsing with an error, including a bare value with no option
            // before it.
            throw std::runtime_error("unknown option '" + option + "' (see --help)");
        }
    }
    // These checks run after the loop, so the order in which the conflicting options appear does
    // not matter.
    if (!o.root.empty() && !o.existing.empty())
        throw std::runtime_error("--root and --existing exclude each other");
    if (o.treeOnly && !o.existing.empty())
        throw std::runtime_error("--tree-only builds a tree; --existing uses one");
    return o;
}

// Prints the usage text with the program name filled in. The literal percent sign is doubled
// because the text is a printf format.
void PrintHelp(const char* program)
{
    std::printf(
        "usage: %s [options]\n"
        "\n"
        "Times TableScanner::ScanFolder, and pelmark-check run as a program, against\n"
        "a plain opendir/readdir walker on a synthetic tree of dBASE tables and\n"
        "other files, and (with --memory) the scan's peak resident memory at two\n"
        "tree sizes.\n"
        "\n"
        "tree\n"
        "  --folders N          folders below the root (default 2000)\n"
        "  --files N            files in the tree (default 100000)\n"
        "  --tables SHARE       share of the files that are tables (default 0.05)\n"
        "  --damaged SHARE      share of the tables whose header count is wrong\n"
        "                       (default 0)\n"
        "  --depth N            deepest folder level below the root (default 6)\n"
        "  --seed N             seed of the tree's shape and names (fixed default)\n"
        "  --root PATH          build the tree here, a missing or empty folder\n"
        "                       (default: a fresh folder under /tmp)\n"
        "  --keep               leave the tree on disk at the end\n"
        "  --tree-only          build the tree, print its path and counts, keep it\n"
        "  --existing PATH      time a tree that is already there; it is left alone\n"
        "\n"
        "timing\n"
        "  --runs N             timed runs of each walker after one untimed warm-up\n"
        "                       of each, alternating (default 7)\n"
        "  --part WHICH         scan, plain, check, both (scan and plain) or all\n"
        "                       (default all); one part alone is for counting its\n"
        "                       system calls under strace\n"
        "  --check-exe PATH     the pelmark-check to time as a program, stdout and\n"
        "                       stderr on /dev/null (default: the one built with\n"
        "                       this benchmark)\n"
        "  --cold               also time each walk with the kernel's caches dropped\n"
        "                       before it (root only; skipped with a message else)\n"
        "  --cold-runs N        cold runs of each (default 5)\n"
        "  --network            also time pelmark-check -j and -j 1 over the tree made\n"
        "                       to answer like a network share: a preload library adds\n"
        "                       0.5 ms to every openat, pread and close on it\n"
        "  --network-runs N     network runs of each (default 3)\n"
        "  --no-parallel        skip timing pelmark-check -j against -j 1 (which runs\n"
        "                       with the check part, warm, and cold with --cold)\n"
        "  --no-lease           skip timing a repair with its write lease against one\n"
        "                       with leases refused (500 repairs of a 5 KB table)\n"
        "  --no-syscalls        skip counting pelmark-check's system calls per table\n"
        "                       and per folder (strace -c on small trees built for it;\n"
        "                       skipped where strace is missing)\n"
        "\n"
        "memory\n"
        "  --memory             also measure the scan's peak RSS at two tree sizes\n"
        "                       (builds a 1,000,000-file tree: minutes, ~1M inodes)\n"
        "  --memory-only        measure memory, skip the timing part\n"
        "  --quick              skip the memory part (the default)\n"
        "  --memory-sizes A,B   the two tree sizes in files (default 10000,1000000);\n"
        "                       folders are files/50, tables 5%%\n"
        "  --memory-repeats N   children measured per size (default 3)\n"
        "  --scan-child PATH    run one scan of PATH and print its peak RSS; the\n"
        "                       memory part starts itself this way\n"
        "\n"
        "  --help               this text\n",
        program);
}

}  // namespace bench
