#pragma once
// A part of the details an end window shows: a heading (none for a list of
// one kind) and its entries, one per file or folder.

#include <string>
#include <vector>

namespace pelmark {

struct DetailsSection {
    std::string heading;
    std::vector<std::string> entries;

    bool operator==(const DetailsSection&) const = default;
};

using Details = std::vector<DetailsSection>;

// Entries of one kind, under no heading; nothing when there are none.
inline Details OneList(std::vector<std::string> entries)
{
    if (entries.empty())
        return {};
    return {DetailsSection{{}, std::move(entries)}};
}

}  // namespace pelmark
