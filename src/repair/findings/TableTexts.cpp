#include "repair/findings/TableTexts.h"

#include "platform/Errors.h"

#include <new>

namespace pelmark {

std::string JoinLines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (&line != lines.begin())
            text += "\r\n";
        text += line;
    }
    return text;
}

std::string MessageCaption()
{
    return "Сообщение";
}

std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual)
{
    return JoinLines({path, " ", "Количество записей в заголовке: " + std::to_string(headerCount),
                      "Количество записей фактически: " + std::to_string(actual), " ",
                      "Восстановить базу данных?"});
}

std::string DamagedTableCaption()
{
    return "База данных испорчена";
}

std::string TableRepairedText()
{
    return "База данных исправлена!";
}

std::string TooDamagedText()
{
    return "База слишком сильно повреждена...";
}

std::string DamagedMemoQuestion(const std::string& path, uint64_t nextFreeBlock, uint64_t blocksBySize)
{
    return JoinLines({path, " ", "Следующий свободный блок в заголовке: " + std::to_string(nextFreeBlock),
                      "Блоков по размеру файла: " + std::to_string(blocksBySize), " ", "Восстановить мемо-файл?"});
}

std::string DamagedMemoCaption()
{
    return "Мемо-файл испорчен";
}

std::string MemoRepairedText()
{
    return "Мемо-файл исправлен!";
}

std::string MemoTooDamagedText()
{
    return "Мемо-файл слишком сильно повреждён...";
}

std::string GuardMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return "Ошибка: " + own->kindName() + " " + own->text();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Ошибка: EOutOfMemory Out of memory";
    return std::string("Ошибка: Exception ") + error.what();
}

Failure FailureOf(const std::exception& error, bool writing)
{
    Failure failure{GuardMessage(error), true};
    if (const auto* refused = dynamic_cast<const ERepairRefused*>(&error))
        failure.operational = refused->operational();
    else if (dynamic_cast<const EDivByZero*>(&error))
        failure.operational = false;
    else if (const auto* io = dynamic_cast<const EInOutError*>(&error))
        failure.operational = !(io->errorCode() == io_code::kSharingViolation ||
                                (writing && io->errorCode() == io_code::kAccessDenied));
    return failure;
}

}  // namespace pelmark
