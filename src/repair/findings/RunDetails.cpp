#include "repair/findings/RunDetails.h"

#include "repair/findings/FindingText.h"

#include <type_traits>

namespace pelmark {

namespace {

constexpr int kUnreadableFoldersNamed = 10;
constexpr const char* kNoticesHeading = "Для сведения:";

}  // namespace

RunDetails::RunDetails() : collector_([this](const Finding& finding) { add(finding); }) {}

void RunDetails::add(const Finding& finding)
{
    if (const auto* failure = std::get_if<WalkFailure>(&finding); failure && failure->skipped) {
        if (unreadableNamed_ == kUnreadableFoldersNamed) {
            ++unreadableMore_;
            return;
        }
        ++unreadableNamed_;
    }
    const auto* file = std::get_if<FileFinding>(&finding);
    const bool notice = file != nullptr && file->notice && file->onlyANotice();
    for (std::string& line : FindingLines(finding, RepairRun::ReportOnly, NameStyle::Window))
        (notice ? notices_ : lines_).push_back(std::move(line));
}

std::vector<std::string> RunDetails::lines()
{
    collector_.finishTable();
    std::vector<std::string> all = lines_;
    if (unreadableMore_ > 0)
        all.push_back(MoreUnreadableFolders(unreadableMore_));
    if (!notices_.empty()) {
        all.push_back(kNoticesHeading);
        all.insert(all.end(), notices_.begin(), notices_.end());
    }
    return all;
}

std::string MoreUnreadableFolders(int count)
{
    const int tens = count % 100, ones = count % 10;
    const char* form = "папок не прочитано";
    if (tens < 11 || tens > 14) {
        if (ones == 1)
            form = "папка не прочитана";
        else if (ones >= 2 && ones <= 4)
            form = "папки не прочитаны";
    }
    return "и ещё " + std::to_string(count) + " " + form;
}

}  // namespace pelmark
