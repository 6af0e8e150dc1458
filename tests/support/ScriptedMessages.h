#pragma once
// Takes the place of the real message boxes: records every box and answers
// Yes/No questions from a script (No when it runs out).

#include "ui/MessageBoxes.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace pelmark::test {

struct RecordedBox {
    enum Kind { Box, Plain, Error } kind;
    std::string text;
    std::string caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    Details details = {};  // what the details button shows
    int defaultButton = IDYES;

    // The details as the list reads: each heading, then its entries.
    std::vector<std::string> detailLines() const
    {
        std::vector<std::string> lines;
        for (const DetailsSection& section : details) {
            if (!section.heading.empty())
                lines.push_back(section.heading);
            lines.insert(lines.end(), section.entries.begin(), section.entries.end());
        }
        return lines;
    }
};

class ScriptedMessages : public MessageBoxes {
public:
    ScriptedMessages() { previous_ = SetMessages(this); }
    ~ScriptedMessages() override { SetMessages(previous_); }

    std::deque<int> answers;
    std::vector<RecordedBox> shown;
    // Runs while a box is "open", after it was recorded.
    std::function<void(const RecordedBox&)> onShow;

    int messageBox(QWidget*, const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                   const BoxExtras& extras = {}) override
    {
        record({RecordedBox::Box, text, caption, icon, buttons, extras.details, extras.defaultButton});
        if (buttons != MsgButtons::YesNo)
            return IDOK;
        if (answers.empty())
            return IDNO;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void plainMessage(const std::string& text, const Details& details = {}) override
    {
        record({RecordedBox::Plain, text, kApplicationTitle, MsgIcon::None, MsgButtons::Ok, details});
    }
    void errorBox(const std::string& text) override
    {
        record({RecordedBox::Error, text, kApplicationTitle, MsgIcon::Error, MsgButtons::Ok});
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const RecordedBox& box : shown)
            result.push_back(box.text);
        return result;
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (const RecordedBox& box : shown)
            n += box.text == text;
        return n;
    }

private:
    void record(RecordedBox box)
    {
        shown.push_back(box);
        if (onShow)
            onShow(shown.back());
    }
    MessageBoxes* previous_ = nullptr;
};

}  // namespace pelmark::test
