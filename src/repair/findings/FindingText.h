#pragma once
// Findings in words, one engine for pelmark-check's text lines and the
// window's list at the end of a run; a file's lines are its kind's:
//   PATH — записей в заголовке: 12, фактически: 10 — повреждена, можно восстановить
//     индексы: ORDERS.CDX, orders.ntx
//   PATH/ — папка не прочитана — Ошибка: EInOutError File access denied
//   PATH/ — другая файловая система, не проверена
//   PATH — мемо-файл: следующий свободный блок 120, по размеру файла 131 — новые записи затрут старые
//   PATH — мемо-файл не обычный файл (ссылка, FIFO), не проверен
//   PATH — копия, оставленная прерванным восстановлением

#include "repair/findings/Findings.h"
#include "repair/findings/NameText.h"

#include <string>
#include <vector>

namespace pelmark {

// The lines of one finding (a damaged table's index files on a second,
// indented line).
std::vector<std::string> FindingLines(const Finding& finding, RepairRun run, NameStyle style);

}  // namespace pelmark
