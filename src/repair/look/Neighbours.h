#pragma once
// A table's folder, for what only some looks need of it (a damaged table's
// twins and indexes, the files beside it that other kinds judge): the
// walk's own listing, or one made when first asked for.

#include "repair/format/CompanionFiles.h"
#include "repair/look/TableLook.h"

#include <memory>
#include <optional>
#include <string>

namespace pelmark {

class Neighbours {
public:
    // `walked`: the folder as the walk listed it; null: listed here.
    Neighbours(const FolderLook* walked, const std::string& path, const LookPolicy& policy)
        : walked_(walked), path_(path), policy_(policy)
    {
    }

    // Throws when the folder cannot be listed: without its names, neither
    // twins nor the files beside the table can be told.
    const FolderLook& folder();
    const CompanionIndex& companions();

private:
    const FolderLook* walked_;
    const std::string& path_;
    const LookPolicy& policy_;
    std::shared_ptr<FolderLook> listed_;
    std::optional<CompanionIndex> indexed_;
};

}  // namespace pelmark
