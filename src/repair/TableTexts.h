#pragma once
// The words the program says about a table, one function each, so that the
// window and pelmark-check say the very same. Lines of a text are joined by
// CR LF, the last line without a break after it.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

namespace pelmark {

std::string JoinLines(std::initializer_list<std::string> lines);

// The caption of the boxes that only tell something: "Сообщение".
std::string MessageCaption();

// The question for a damaged table, and its caption.
std::string DamagedTableQuestion(const std::string& path, uint32_t headerCount, int64_t actual);
std::string DamagedTableCaption();

// After a Yes: the table was repaired, or its count could not be rewritten.
std::string TableRepairedText();
std::string TooDamagedText();

// The question for a damaged memo file, its caption, and what follows a Да.
std::string DamagedMemoQuestion(const std::string& path, uint64_t nextFreeBlock, uint64_t blocksBySize);
std::string DamagedMemoCaption();
std::string MemoRepairedText();
std::string MemoTooDamagedText();

// How the check of one table reports its own failure: "Ошибка: ", the
// error's kind name, a blank and its text.
std::string GuardMessage(const std::exception& error);

}  // namespace pelmark
