/*
 * Builds texts both programs share: lines joined by CR LF, the list of clients that hold a file
 * open over the network, and a fixed caption.
 */
#include "repair/findings/Words.h"

namespace pelmark {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string JoinLines(std::initializer_list<std::string> lines)
{
    return JoinLines(std::vector<std::string>(lines));
}

std::string OpenersInWords(const std::vector<RemoteOpener>& openers, NameStyle style)
{
    std::string words;
    for (size_t i = 0; i < openers.size(); ++i) {
        // The first opener follows ": " and each later one "; ". An opener without a machine name
        // gets only the user part, and an empty list gives an empty string.
        words += i == 0 ? ": " : "; ";
        if (!openers[i].machine.empty())
            words += ShownName(openers[i].machine, style) + ", ";
        words += "пользователь " + ShownName(openers[i].user, style) + " (по сети)";
    }
    return words;
}

std::string MessageCaption()
{
    return "Сообщение";
}

}  // namespace pelmark
