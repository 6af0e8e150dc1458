/*
 * Gathers a window run's findings into the headed groups of its end window. The collector is built
 * with add as its callback, so each finding it hands on is sorted by add and addFile into
 * repaired, damaged, unread, unchecked or notice lines. sections flushes the collector and
 * assembles the groups that have entries in a fixed order. PlainReason and UnreadReason turn error
 * codes into a few plain words.
 */
#include "repair/findings/RunDetails.h"

#include "platform/OpenFolder.h"
#include "repair/findings/FindingText.h"
#include "repair/findings/Words.h"
#include "repair/findings/KindWords.h"

#include <algorithm>

namespace pelmark {

namespace {

constexpr int kUnreadableFoldersNamed = 10;
constexpr const char* kSeparator = " — ";

std::string Shown(const std::string& path)
{
    return ShownName(path, NameStyle::Window);
}

// A path as the user can find it again, wherever the walk started.
std::string Whole(const std::string& path)
{
    // Empty or already absolute paths are shown as they are; relative ones are made absolute,
    // keeping a trailing slash that marks a folder.
    if (path.empty() || path[0] == '/')
        return Shown(path);
    std::string absolute = CleanAbsolutePath(path);
    if (path.back() == '/' && absolute.back() != '/')
        absolute += '/';
    return Shown(absolute);
}

// An error's own text without "Ошибка: " and its kind's name.
std::string BareText(const std::string& message)
{
    std::string text = message;
    const std::string lead = "Ошибка: ";
    // rfind at position 0 tests for the prefix: "Ошибка: EInOutError File access denied" leaves
    // "File access denied", and "Ошибка: Exception boom" leaves "boom".
    if (text.rfind(lead, 0) == 0) {
        text.erase(0, lead.size());
        if (!text.empty() && text[0] == 'E' && text.find(' ') != std::string::npos)
            text.erase(0, text.find(' ') + 1);
    }
    return text;
}

// Why something could not be read.
std::string UnreadReason(ErrorCode code, const std::string& message)
{
    // Known codes get fixed words; any other code falls back to the error's bare text.
    switch (code) {
    case ErrorCode::AccessDenied: return "нет права чтения";
    case ErrorCode::NotFound: return "не найдено";
    case ErrorCode::InUse: return "открыто другой программой";
    case ErrorCode::IoError: return "ошибка чтения";
    default: return "ошибка: " + Shown(BareText(message));
    }
}

}  // namespace

std::string PlainReason(const FileFinding& file)
{
    const PlainWords& words = file.kind->plainWords();
    // Checked in order: the user's No, then an error's code, then the read-only mark, a missing
    // write right and damage beyond repair; a file passing all of them was left because the check
    // stopped before asking.
    if (file.declined)
        return "вы ответили «Нет»";
    if (!file.error.empty()) {
        switch (file.errorCode) {
        case ErrorCode::InUse: return words.inUse;
        case ErrorCode::ChangedWhileAsked: return words.changedWhileAsked;
        case ErrorCode::Twin: return "имена различаются только регистром";
        case ErrorCode::SeveralMemoFiles: return "у таблицы несколько мемо-файлов";
        case ErrorCode::BackupTwin: return "резервная копия совпала бы с другой";
        case ErrorCode::FolderMoved: return "папка переименована во время восстановления";
        case ErrorCode::ReportUnwritable: return "журнал нельзя записать";
        case ErrorCode::IoError: return "ошибка чтения или записи";
        case ErrorCode::NoSpace: return "нет места на диске";
        case ErrorCode::LineBreak: return "в имени перевод строки";
        case ErrorCode::AccessDenied: return "нет права записи";
        case ErrorCode::ReadOnlyFileSystem: return "диск только для чтения";
        default: return "ошибка: " + Shown(BareText(file.error));
        }
    }
    if (file.readOnlyMark)
        return words.readOnlyMark;
    if (!file.writable)
        return "нет права записи";
    if (!file.repairable)
        return file.kind->tooDamagedReason(file);
    return "проверка остановлена до вопроса";
}

RunDetails::RunDetails() : collector_([this](const Finding& finding) { add(finding); }) {}

void RunDetails::add(const Finding& finding)
{
    if (const auto* file = std::get_if<FileFinding>(&finding)) {
        addFile(*file);
    } else if (const auto* failure = std::get_if<WalkFailure>(&finding)) {
        // A walk that stopped is always listed; skipped folders are named up to
        // kUnreadableFoldersNamed, and the eleventh and later only add to unreadableMore_.
        if (!failure->skipped) {
            unread_.push_back(Whole(failure->folder) + kSeparator + "обход прерван в " + Whole(failure->at) +
                              kSeparator + UnreadReason(failure->code, failure->error));
        } else if (unreadableNamed_ == kUnreadableFoldersNamed) {
            ++unreadableMore_;
        } else {
            ++unreadableNamed_;
            unread_.push_back(Whole(failure->at) + kSeparator + UnreadReason(failure->code, failure->error));
        }
    } else if (const auto* mount = std::get_if<MountSkipped>(&finding)) {
        unchecked_.push_back(Whole(mount->path) + kSeparator + "другая файловая система");
    } else {
        for (std::string& line : FindingLines(finding, RepairRun::ReportOnly, NameStyle::Window))
            notices_.push_back(std::move(line));
    }
}

void RunDetails::addFile(const FileFinding& file)
{
    // A folder is noted once when a repair was tried there (repaired or failed) and other
    // programs' opens were visible only by locks; sections adds one notice per folder.
    if (file.openCheck == OpenCheck::Locks && (file.repaired || !file.error.empty())) {
        const std::string folder = Whole(FolderPart(file.path));
        if (std::find(locksOnly_.begin(), locksOnly_.end(), folder) == locksOnly_.end())
            locksOnly_.push_back(folder);
    }
    const std::string path = Whole(file.path);
    std::string facts = file.kind->factsInWords(file);
    if (!facts.empty())
        facts = kSeparator + facts;
    // The groups exclude each other and are chosen in order: repaired, judged and still needing
    // attention, failed with an error, else a notice worth telling.
    if (file.repaired) {
        std::string entry = path + facts + kSeparator + file.kind->plainWords().repaired + ", копия: " + Whole(file.backup);
        std::string indexes;
        for (const CompanionFile& index : file.toRebuild)
            indexes += (indexes.empty() ? "" : ", ") + Shown(index.name);
        if (!indexes.empty())
            entry += "; перестройте индексы: " + indexes;
        repaired_.push_back(std::move(entry));
    } else if (file.needsAttention && file.judged) {
        // What a lost file's facts say is all there is to say.
        const bool saidByItsFacts = file.lost && file.error.empty();
        damaged_.push_back(path + facts + (saidByItsFacts ? "" : kSeparator + PlainReason(file)) +
                           OpenersInWords(file.openedBy, NameStyle::Window));
    } else if (!file.error.empty()) {
        // An error on a file not judged, or judged healthy and failing later, counts as unread.
        unread_.push_back(path + kSeparator + UnreadReason(file.errorCode, file.error));
    } else if (file.worthTelling()) {
        for (std::string& line : file.kind->lines(file, RepairRun::ReportOnly, NameStyle::Window))
            notices_.push_back(std::move(line));
    }
}

Details RunDetails::sections()
{
    // Flushing first hands the last held file to add before the groups are copied; unread_ and
    // notices_ are copied so the added lines are not stored and a later call builds them afresh.
    collector_.finishTable();
    Details all;
    auto section = [&all](const char* heading, std::vector<std::string> entries) {
        if (!entries.empty())
            all.push_back({heading, std::move(entries)});
    };
    std::vector<std::string> unread = unread_;
    if (unreadableMore_ > 0)
        unread.push_back(MoreUnreadableFolders(unreadableMore_));
    section("Исправлено:", repaired_);
    section("Осталось повреждённым:", damaged_);
    section("Не прочитано:", std::move(unread));
    section("Не проверено:", unchecked_);
    std::vector<std::string> notices = notices_;
    for (const std::string& folder : locksOnly_)
        notices.push_back(folder + kSeparator +
                          "открыт ли файл другой программой, здесь видно только по её блокировкам");
    section("Для сведения:", std::move(notices));
    return all;
}

std::string MoreUnreadableFolders(int count)
{
    // Russian number agreement: 1, 21 and 101 take the singular, 2 to 4 and 22 to 24 the paucal
    // form, everything else including 11 to 14 the genitive plural; 12 gives "папок", 23 gives
    // "папки".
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
