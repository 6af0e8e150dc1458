// What a crash leaves of a table that is no table any more: an empty file,
// one of zero bytes only, or a header of zeros before what may be records.

#include "repair/kinds/CountKind.h"

#include <algorithm>

namespace pelmark {

std::optional<FileFinding> LookAtLostTable(DataFile& file, const std::string& path)
{
    // Only a file whose header is zeros (or that has none) is read on:
    // anything else that is no table is no lost one either.
    auto facts = std::make_shared<CountFacts>();
    facts->size = file.size();
    if (file.size() == 0) {
        facts->lost = TableFacts::Lost::Empty;
    } else {
        std::vector<unsigned char> head(static_cast<size_t>(std::min<int64_t>(file.size(), 32)));
        file.readBlock(0, head.data(), head.size());
        if (std::any_of(head.begin(), head.end(), [](unsigned char b) { return b != 0; }))
            return std::nullopt;
        if (file.holdsOnlyZeros())
            facts->lost = TableFacts::Lost::ZeroFilled;
        else if (head.size() == 32)
            facts->lost = TableFacts::Lost::HeaderLost;  // its records may be there, behind no header
        else
            return std::nullopt;
    }
    FileFinding finding = NewFinding(CountKind(), path, path);
    finding.identity = file.identity();
    finding.judged = true;
    finding.needsAttention = true;  // damage left, that no repair can mend
    finding.repairable = false;
    finding.lost = true;
    facts->damaged = true;
    finding.facts = std::move(facts);
    return finding;
}

}  // namespace pelmark
