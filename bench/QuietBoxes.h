#pragma once
// The boxes of a benchmark's window answer themselves: No to questions, OK
// to the rest; an error box is printed, so a failed run does not pass
// unseen.

#include "ui/MessageBoxes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class QuietBoxes : public pelmark::MessageBoxes {
public:
    int messageBox(QWidget*, const std::string&, const std::string&, pelmark::MsgIcon, pelmark::MsgButtons buttons,
                   const pelmark::BoxExtras& = {}) override
    {
        return buttons == pelmark::MsgButtons::YesNo ? pelmark::IDNO : pelmark::IDOK;
    }
    void plainMessage(const std::string&, const pelmark::Details& = {}) override {}
    void errorBox(const std::string& text) override { std::fprintf(stderr, "error box: %s\n", text.c_str()); }
};

}  // namespace bench
