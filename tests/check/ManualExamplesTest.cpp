// The lines pelmark-check(1) shows are the program's own. Each example block
// of the page (.EX ... .EE) says in comments just before it how it is made,
// and is made here:
//
//   .\" example-file: /srv/base/ORDERS.DBF table 12 10
//   .\" example-run: pelmark-check /srv/base/
//
// builds that table in a temporary folder that stands for /srv, runs the
// real pelmark-check with those arguments, and compares what it printed
// with the block, /srv read as that folder. The comments:
//
//   example-file: PATH [KIND ARGS] [mode OCTAL] [locked]
//       a file to build (a folder when PATH ends in "/"); KIND is one of
//         (none)             an empty file
//         table H R          a table whose header says H records and that
//                            holds R, then [torn BYTES] [zero-tail RECORDS]
//                            [after-marker BYTES]
//         zeros              4096 zero bytes
//         text               a line of text
//         fpt NEXT BLOCKS    a FoxPro memo file of BLOCKS blocks of 64
//                            bytes whose next free block is NEXT, or
//                            [block-size SIZE]
//         fifo, link TARGET
//       "locked": another process holds it under flock(2) during the run.
//   example-run: pelmark-check ARGS...
//   example-input: TEXT   typed as one line, standard input a terminal
//   example-shows: stderr the block is the standard error, in its order
//                         (otherwise standard output: every line but the
//                         summary, which is compared only where shown)
//   example-user: other   run as a user who owns none of the files (root
//                         runs it as nobody; anyone else skips it)
//   example-words: ...    a line no small tree can make (a file system
//                         mounted inside, a copy older than 15 minutes, a
//                         failing disk): the program's own words for it
//   example-from: FILE    an excerpt of a file of the source tree
//   example-command       commands, not output: nothing to compare
//
// A block without any of these fails, so that no line shown can be one the
// program never prints.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"

#include "platform/ErrorCodes.h"
#include "platform/Errors.h"
#include "repair/findings/Failure.h"
#include "repair/findings/FindingText.h"

#include "support/ChildProcess.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#ifndef PELMARK_SOURCE_DIR
#error "PELMARK_SOURCE_DIR names the source tree, where the manual page is"
#endif

namespace pelmark::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kExampleRoot = "/srv/";

std::string SourceFile(const std::string& relative)
{
    return ReadFile(std::string(PELMARK_SOURCE_DIR) + "/" + relative);
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A line of an example block as the reader sees it. Only the escapes an
// example needs are known; any other fails, rather than compare a line
// the page shows otherwise.
std::string Rendered(const std::string& troff)
{
    static const std::vector<std::pair<std::string, std::string>> escapes = {
        {"\\(em", "—"}, {"\\(mu", "×"}, {"\\(aq", "'"}, {"\\-", "-"}, {"\\e", "\\"}, {"\\ ", " "}, {"\\&", ""},
    };
    std::string text;
    for (size_t i = 0; i < troff.size();) {
        if (troff[i] != '\\') {
            text += troff[i++];
            continue;
        }
        const auto known = std::find_if(escapes.begin(), escapes.end(),
                                        [&](const auto& e) { return troff.compare(i, e.first.size(), e.first) == 0; });
        if (known == escapes.end()) {
            ADD_FAILURE() << "an escape this test does not know, in: " << troff;
            return troff;
        }
        text += known->second;
        i += known->first.size();
    }
    return text;
}

struct Example {
    int line = 0;                                          // of its .EX in the page
    std::map<std::string, std::vector<std::string>> says;  // directive -> its texts, in order
    std::vector<std::string> shown;

    bool has(const std::string& directive) const { return says.count(directive) != 0; }
    std::string one(const std::string& directive) const { return has(directive) ? says.at(directive).front() : ""; }
};

// The page's example blocks, with the comments that lead to each.
std::vector<Example> ExamplesOf(const std::string& page)
{
    std::vector<Example> examples;
    std::map<std::string, std::vector<std::string>> pending;
    std::istringstream in(page);
    int number = 0;
    Example* open = nullptr;
    const std::string prefix = ".\\\" example-";
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (open != nullptr) {
            if (line == ".EE") {
                open = nullptr;
                continue;
            }
            if (!line.empty() && line[0] == '.')
                ADD_FAILURE() << "line " << number << ": a request inside an example: " << line;
            open->shown.push_back(Rendered(line));
        } else if (line.rfind(prefix, 0) == 0) {
            const std::string rest = line.substr(prefix.size());
            const size_t colon = rest.find(':');
            const std::string name = rest.substr(0, colon);
            const size_t start = colon == std::string::npos ? rest.size() : rest.find_first_not_of(' ', colon + 1);
            pending[name].push_back(start == std::string::npos ? "" : rest.substr(start));
        } else if (line == ".EX") {
            examples.push_back(Example{number, std::move(pending), {}});
            pending.clear();
            open = &examples.back();
        } else if (!pending.empty() && line.rfind(".\\\"", 0) != 0 && line != ".PP" && line != ".IP") {
            ADD_FAILURE() << "line " << number << ": example comments not followed by their example";
            pending.clear();
        }
    }
    return examples;
}

// ---- the files an example is made of ----

std::unique_ptr<ChildLock> BuildFile(const std::string& root, const std::string& spec)
{
    std::vector<std::string> w = Words(spec);
    if (w.empty() || w[0].rfind(kExampleRoot, 0) != 0)
        throw std::runtime_error("a file not under " + std::string(kExampleRoot) + ": " + spec);
    const std::string relative = w[0].substr(std::string(kExampleRoot).size());
    const std::string path = root + "/" + relative;
    w.erase(w.begin());
    // Its folders first, as mkdir -p.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        const std::string folder = root + "/" + relative.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            Must(-1, "mkdir");
    }
    // Options after the kind: "NAME VALUE", or a word alone for a flag.
    auto take = [&](const std::string& name) {
        const auto it = std::find(w.begin(), w.end(), name);
        if (it == w.end())
            return std::string();
        const bool flag = it + 1 == w.end() || !std::isdigit(static_cast<unsigned char>((*(it + 1))[0]));
        std::string value = flag ? "yes" : *(it + 1);
        w.erase(it, flag ? it + 1 : it + 2);
        return value;
    };
    const std::string mode = take("mode");
    const bool locked = !take("locked").empty();
    const std::string torn = take("torn");
    const std::string zeroTail = take("zero-tail");
    const std::string afterMarker = take("after-marker");
    const std::string blockSize = take("block-size");
    const bool unfinished = !take("unfinished").empty();
    auto number = [&](size_t i) { return static_cast<uint32_t>(std::stoul(w.at(i))); };

    const std::string kind = w.empty() ? "" : w[0];
    if (relative.back() == '/') {
        // The folder is made above.
    } else if (kind.empty()) {
        WriteFile(path, "");
    } else if (kind == "table") {
        TableSpec table = Layout(number(1), number(2), torn.empty() ? 0 : std::stoul(torn));
        std::string bytes;
        if (!zeroTail.empty()) {
            // Grown by whole records whose data never reached the disk,
            // the old end marker among the zeros.
            table.endMarker = false;
            bytes = TableBytes(table) + std::string(std::stoul(zeroTail) * table.recordLength, '\0') + "\x1A";
        } else if (unfinished) {
            // An append cut short after its first bytes, where the end
            // marker was.
            table.endMarker = false;
            bytes = TableBytes(table) + " xx" + std::string(table.recordLength - 3u, '\0');
        } else {
            bytes = TableBytes(table) + std::string(afterMarker.empty() ? 0 : std::stoul(afterMarker), 'o');
        }
        WriteFile(path, bytes);
    } else if (kind == "zeros") {
        WriteFile(path, std::string(4096, '\0'));
    } else if (kind == "text") {
        WriteFile(path, "Not a table.\n");
    } else if (kind == "fpt") {
        const uint32_t size = blockSize.empty() ? 64 : static_cast<uint32_t>(std::stoul(blockSize));
        std::string bytes(static_cast<size_t>(number(2)) * 64, 'm');
        const uint32_t next = number(1);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(next >> (24 - 8 * i));
        bytes[4] = bytes[5] = '\0';
        bytes[6] = static_cast<char>(size >> 8);
        bytes[7] = static_cast<char>(size);
        WriteFile(path, bytes);
    } else if (kind == "fifo") {
        Must(::mkfifo(path.c_str(), 0644), "mkfifo");
    } else if (kind == "link") {
        Must(::symlink(w.at(1).c_str(), path.c_str()), "symlink");
    } else {
        throw std::runtime_error("a kind of file this test cannot build: " + spec);
    }
    if (!mode.empty())
        Must(::chmod(path.c_str(), static_cast<mode_t>(std::stoul(mode, nullptr, 8))), "chmod");
    return locked ? std::make_unique<ChildLock>(path, LockKind::FlockExclusive) : nullptr;
}

// The finding lines of a run in the walk's order, which is the folder's:
// each line with the indented lines under it, sorted, so that only the
// order the folder lists its entries in may differ.
std::vector<std::string> Entries(const std::vector<std::string>& lines)
{
    std::vector<std::string> entries;
    for (const std::string& line : lines) {
        if (line.rfind("  ", 0) == 0 && !entries.empty())
            entries.back() += "\n" + line;
        else
            entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool IsSummary(const std::string& line)
{
    return line.rfind("Проверено файлов: ", 0) == 0;
}

// ---- lines no small tree can make, in the program's own words ----

std::vector<std::string> ProgramWords(const std::vector<std::string>& w)
{
    const std::string& kind = w.at(0);
    if (kind == "mount-skipped")
        return FindingLines(MountSkipped{w.at(1), "nfs4"}, RepairRun::ReportOnly, NameStyle::Terminal);
    if (kind == "stale-copy") {
        const bool removed = w.size() > 2 && w[2] == "removed";
        return FindingLines(StaleCopy{w.at(1), removed}, removed ? RepairRun::Repairing : RepairRun::ReportOnly,
                            NameStyle::Terminal);
    }
    if (kind == "walk-stopped") {
        // A folder's listing cut off by a failing disk.
        const WalkFailure failure{.folder = w.at(1),
                                  .at = w.at(2),
                                  .error = GuardMessage(EInOutError(IoCodeFromErrno(EIO), EIO)),
                                  .code = ErrorCode::IoError};
        return FindingLines(failure, RepairRun::ReportOnly, NameStyle::Terminal);
    }
    ADD_FAILURE() << "words of a kind this test does not know: " << kind;
    return {};
}

// ---- the excerpts ----

std::string Collapsed(const std::string& text)
{
    std::string out;
    for (const std::string& word : Words(text))
        out += (out.empty() ? "" : " ") + word;
    return out;
}

class ManualExamples : public ::testing::Test {
protected:
    const std::string page = SourceFile("man/pelmark-check.1");
    const std::vector<Example> examples = ExamplesOf(page);

    void runExample(const Example& example)
    {
        const bool asOther = example.one("user") == "other";
        if (asOther && ::geteuid() != 0) {
            std::printf("Not run here: the example at line %d, which takes root to run as another user\n",
                        example.line);
            return;
        }
        TempDir dir;
        TempDir reports;
        Must(::chmod(dir.path().c_str(), 0755), "chmod");
        Must(::chmod(reports.path().c_str(), 0777), "chmod");
        std::vector<std::unique_ptr<ChildLock>> locks;
        if (example.has("file"))
            for (const std::string& file : example.says.at("file"))
                locks.push_back(BuildFile(dir.path(), file));

        std::vector<std::string> args = Words(example.one("run"));
        ASSERT_FALSE(args.empty());
        ASSERT_EQ(args.front(), "pelmark-check");
        args.erase(args.begin());
        for (std::string& arg : args)
            arg = Replaced(arg, kExampleRoot, dir.path() + "/");
        CheckCall call{args, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}};
        if (example.has("input")) {
            call.input = example.one("input") + "\n";
            call.env["PELMARK_CHECK_ASSUME_TTY"] = "1";
        }
        if (asOther)
            call.runAs = kNobody;
        const CheckOutput r = RunCheck(call);
        locks.clear();

        std::vector<std::string> shown;
        for (const std::string& line : example.shown)
            shown.push_back(Replaced(line, kExampleRoot, dir.path() + "/"));
        if (example.one("shows") == "stderr") {
            EXPECT_EQ(Lines(r.err), shown);
            return;
        }
        std::vector<std::string> printed = Lines(r.out);
        // The summary ends every run; it is compared where it is shown, as
        // the last line (shown anywhere else, it is a line no run printed).
        ASSERT_FALSE(printed.empty());
        EXPECT_TRUE(IsSummary(printed.back())) << r.out;
        if (!shown.empty() && IsSummary(shown.back())) {
            EXPECT_EQ(printed.back(), shown.back());
            shown.pop_back();
        }
        printed.pop_back();
        EXPECT_EQ(Entries(printed), Entries(shown)) << "standard error: " << r.err;
    }
};

TEST_F(ManualExamples, EveryExampleLineIsTheProgramsOwn)
{
    ASSERT_GT(examples.size(), 10u);
    int run = 0;
    for (const Example& example : examples) {
        SCOPED_TRACE("the example at line " + std::to_string(example.line) + " of man/pelmark-check.1");
        if (example.has("run")) {
            runExample(example);
            ++run;
        } else if (example.has("words")) {
            std::vector<std::string> made;
            for (const std::string& words : example.says.at("words"))
                for (const std::string& line : ProgramWords(Words(words)))
                    made.push_back(line);
            EXPECT_EQ(made, example.shown);
        } else if (example.has("from")) {
            // A file's lines, as the page may wrap them: each "- " item of
            // the excerpt is in the file, spaces and line breaks aside.
            const std::string file = Collapsed(SourceFile(example.one("from")));
            std::string excerpt;
            for (const std::string& line : example.shown)
                excerpt += line + "\n";
            for (size_t at = excerpt.find("- "); at != std::string::npos;) {
                const size_t next = excerpt.find("\n- ", at);
                const std::string item =
                    Collapsed(excerpt.substr(at, next == std::string::npos ? next : next + 1 - at));
                EXPECT_NE(file.find(item), std::string::npos) << item;
                at = next == std::string::npos ? next : next + 1;
            }
        } else {
            EXPECT_TRUE(example.has("command")) << "an example that says neither how it is made nor that it is "
                                                   "commands only";
        }
    }
    EXPECT_GT(run, 10);
}

// JSON OUTPUT lists every error_code a line can carry, and no other.
TEST_F(ManualExamples, TheManualListsEveryErrorCode)
{
    std::set<std::string> program;
    for (int code = 0; code <= static_cast<int>(ErrorCode::Other); ++code)
        program.insert(ErrorCodeName(static_cast<ErrorCode>(code)));

    std::set<std::string> listed;
    std::istringstream in(page);
    bool inList = false;
    std::string previous;
    for (std::string line; std::getline(in, line); previous = line) {
        if (line.rfind(".SS", 0) == 0 || line.rfind(".SH", 0) == 0)
            inList = line == ".SS \"Error codes\"";
        else if (inList && previous == ".TP" && line.rfind(".B ", 0) == 0)
            listed.insert(Replaced(line.substr(3), "\\-", "-"));
    }
    EXPECT_EQ(listed, program);
}

}  // namespace
}  // namespace pelmark::test
