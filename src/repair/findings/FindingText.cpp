/*
 * Words every kind of Finding as lines by visiting the variant with Wording, which carries the run
 * and the name style. A file's lines come from its kind; the others are built here, with every
 * name and error passed through ShownName.
 */
#include "repair/findings/FindingText.h"

#include "repair/findings/KindWords.h"

namespace pelmark {

namespace {

constexpr const char* kSeparator = " — ";

struct Wording {
    RepairRun run;
    NameStyle style;

    std::string name(const std::string& bytes) const { return ShownName(bytes, style); }

    std::vector<std::string> operator()(const FileFinding& finding) const
    {
        return finding.kind->lines(finding, run, style);
    }

    std::vector<std::string> operator()(const WalkFailure& failure) const
    {
        // A skipped folder names only the folder that failed; a walk that stopped names its start
        // folder and where it stopped.
        if (failure.skipped)
            return {name(failure.at) + kSeparator + "папка не прочитана" + kSeparator + name(failure.error)};
        return {name(failure.folder) + kSeparator + "обход прерван в " + name(failure.at) + kSeparator +
                name(failure.error)};
    }

    std::vector<std::string> operator()(const MountSkipped& mount) const
    {
        return {name(mount.path) + kSeparator + "другая файловая система, не проверена"};
    }

    std::vector<std::string> operator()(const StaleCopy& copy) const
    {
        return {name(copy.path) + kSeparator + "копия, оставленная прерванным восстановлением" +
                (copy.removed ? ", удалена" : "")};
    }

};

}  // namespace

std::vector<std::string> FindingLines(const Finding& finding, RepairRun run, NameStyle style)
{
    return std::visit(Wording{run, style}, finding);
}

}  // namespace pelmark
