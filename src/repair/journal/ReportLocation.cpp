/*
 * Decides where the report lives, in two steps. ReportPlaceOfThisProgram gathers the environment,
 * the program's folder, whether the install marker exists and, only without $HOME, the
 * password-file home. ReportFolderFor turns those facts into a folder by a fixed precedence.
 * ReportFolder runs both steps and creates the folder only in the installed, user-data case, and
 * ReportFilePath appends the report's name.
 */
#include "repair/journal/ReportLocation.h"

#include "platform/Process.h"
#include "platform/SystemCalls.h"
#include "repair/journal/ReportFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifndef PELMARK_INSTALLED_MARKER
// Appended to the program folder, which ends in "/", so the marker is looked for relative to the
// bin folder.
#define PELMARK_INSTALLED_MARKER "../share/pelmark/installed"
#endif

namespace pelmark {

const char* const kInstalledMarker = PELMARK_INSTALLED_MARKER;

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give an empty string, and every caller here treats
    // empty as unset.
    return value != nullptr ? std::string(value) : std::string();
}

std::string PasswordHome()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Looked up by effective uid. A nonzero return, no entry or no home folder all give an empty
    // string.
    if (Sys().getpwuidR(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

// mkdir -p; the report lists where a user's tables are, so its folder is
// the user's alone.
void MakeFolders(const std::string& folder)
{
    // Makes each prefix that ends before a "/", then the whole path. For example, "/a/b/" gives
    // "/a", then "/a/b", then "/a/b/".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            // EEXIST is expected for prefixes such as the home folder; any other failure stops the
            // walk.
            if (Sys().mkdirat(AT_FDCWD, part.c_str(), 0700) != 0 && errno != EEXIST)
                return;  // the report's own write will say what is wrong
        }
    }
}

}  // namespace

std::string ReportFolderFor(const ReportPlaceFacts& facts)
{
    if (!facts.reportDirVariable.empty())
        return WithSlash(facts.reportDirVariable);
    if (!facts.installed)
        return WithSlash(facts.programFolder);
    // As the XDG base directory rules say: a relative $XDG_DATA_HOME is
    // ignored.
    if (!facts.dataHome.empty() && facts.dataHome[0] == '/')
        return WithSlash(facts.dataHome) + "pelmark/";
    const std::string home = !facts.home.empty() ? facts.home : facts.passwordHome;
    return WithSlash(home) + ".local/share/pelmark/";
}

ReportPlaceFacts ReportPlaceOfThisProgram()
{
    ReportPlaceFacts facts;
    facts.reportDirVariable = Variable("PELMARK_REPORT_DIR");
    facts.programFolder = ProgramFolder();
    struct stat st {};
    // Any failure of the stat counts as not installed, not only a missing marker.
    facts.installed = Sys().fstatat(AT_FDCWD, (facts.programFolder + kInstalledMarker).c_str(), &st, 0) == 0;
    facts.dataHome = Variable("XDG_DATA_HOME");
    facts.home = Variable("HOME");
    if (facts.home.empty())
        facts.passwordHome = PasswordHome();
    return facts;
}

std::string ReportFolder()
{
    const ReportPlaceFacts facts = ReportPlaceOfThisProgram();
    const std::string folder = ReportFolderFor(facts);
    // A folder named by $PELMARK_REPORT_DIR, or the program's own folder, is used as found.
    if (facts.reportDirVariable.empty() && facts.installed)
        MakeFolders(folder);
    return folder;
}

std::string ReportFilePath()
{
    return ReportFolder() + kReportFileName;
}

}  // namespace pelmark
